#pragma once
// The JSON texts the editor sends to the page, built by hand: numbers in "%.5g" form (non-finite
// as 0), flags as true or false, no blanks.
#include <string>
#include <vector>

#include "platform/microphone.hpp"
#include "plugin/monitor_snapshot.hpp"

namespace tolvane {

// {"rate":R,"bpm":B,"playing":P} for "windowHost". Any thread.
std::string windowHostJson(const MonitorSnapshot& snapshot);

// {"playing":V,"position":X,"amount":A,"segment":S,"left":L,"right":R,"input":[I1,I2],"recorded":T}
// for "windowMonitor". Any thread.
std::string windowMonitorJson(const MonitorSnapshot& snapshot);

// {"input":[L,R],"recorded":S} for "windowMicLevel". Any thread.
std::string micLevelJson(double left, double right, double recorded);

// [{"id":I,"name":N},...] for "windowMicDevices": each value between double quotes with bytes
// 0x00 to 0x1F dropped and a backslash before every double quote and backslash. Any thread.
std::string micDevicesJson(const std::vector<MicrophoneDevice>& devices);

}  // namespace tolvane
