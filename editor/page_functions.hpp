#pragma once
// The page functions a web view defines before the page's own scripts run: postMessage, which
// each web view writes for its own message channel, and the five framework functions over it.

namespace tolvane {

// The five framework functions, each posting its text through postMessage.
constexpr const char* PAGE_FRAMEWORK_FUNCTIONS =
    "function editParameter(i,s){postMessage('editparam '+i+' '+(s?1:0));}"
    "function setParameterValue(i,v){postMessage('setparam '+i+' '+v);}"
    "function setState(k,v){postMessage('setstate '+k+' '+v);}"
    "function requestStateFile(k){postMessage('reqstatefile '+k);}"
    "function sendNote(c,n,v){postMessage('sendnote '+c+' '+n+' '+v);}";

}  // namespace tolvane
