#!/bin/sh
# Stands in for the browser when wine's browser launcher is told to run it: appends the address
# it is handed to a file.
# usage: record_browser_address.sh FILE ADDRESS
printf '%s\n' "$2" >>"$1"
