-- Phase 1: new session at a set tempo, a MIDI track with the instrument, a held note, parameters
-- set to test values; prints every input parameter as Ardour sees it, then saves.
-- env: SESS_DIR SESS_NAME PLUG_ID BPM TEST_LIB PARAMS_LUA
package.path = os.getenv("TEST_LIB") .. "/?.lua;" .. package.path
local H = require("session_common")
print("limit-n-automatables", ARDOUR.config():get_limit_n_automatables())
local rate = 48000
local bpm = tonumber(os.getenv("BPM"))
assert(create_session(os.getenv("SESS_DIR"), os.getenv("SESS_NAME"), rate), "create_session failed")
H.step("create_session")

local function build()
  local tm = Temporal.TempoMap.fetch_writable()
  tm:set_tempo(Temporal.Tempo(bpm, bpm, 4), Temporal.timepos_t(0))
  Temporal.TempoMap.update(tm)

  -- Track first, instrument half a second later: both at once races with port registration.
  -- the track is looked up by name: front() of the returned list dangles once Lua collects it
  local added = Session:new_midi_track(
    ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
    true, ARDOUR.PluginInfo(), nil, nil, 1, H.TRACK, ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true, false)
  assert(added:size() == 1, "new_midi_track failed")
  added = nil
  local tr = Session:route_by_name(H.TRACK)
  assert(not tr:isnil(), "track missing")
  sleep(0.5)
  local proc = ARDOUR.LuaAPI.new_plugin(Session, os.getenv("PLUG_ID"), ARDOUR.PluginType.VST3, "")
  assert(not proc:isnil(), "plug-in unknown to Ardour (scan cache?)")
  assert(tr:add_processor_by_index(proc, 0, nil, true) == 0, "add_processor failed")
  local plug = proc:to_insert():plugin(0)
  print(string.format("INSTRUMENT|%s|%s|%d|%d", proc:name(), ARDOUR.PluginType.name(proc:to_insert():type()),
                      plug:parameter_count(), tr:n_outputs():n_audio()))
  H.step("track + instrument")

  -- Every input parameter: which|label|lower|upper|normal|automatable. A control Ardour marks
  -- NotAutomatable refuses any automation state but Off; hidden ones are not probed.
  local values = {}
  H.each_input_param(proc, function(which, pid, d, ctrl)
    local automatable = false
    if d.label ~= "hidden" and not ctrl:isnil() then
      ctrl:set_automation_state(ARDOUR.AutoState.Play)
      automatable = ctrl:automation_state() == ARDOUR.AutoState.Play
      ctrl:set_automation_state(ARDOUR.AutoState.Off)
    end
    print(string.format("PARAM|%d|%s|%.6g|%.6g|%.6g|%s", which, d.label, d.lower, d.upper, d.normal,
                        tostring(automatable)))
    if H.TEST_VALUES[d.label] ~= nil then values[which] = H.TEST_VALUES[d.label] end
  end)
  for which, v in pairs(values) do
    assert(ARDOUR.LuaAPI.set_processor_param(proc, which, v), "set parameter failed")
  end
  H.print_values(proc)
  H.step("parameters")

  -- No Lua call makes an empty MIDI region: bounce the empty track, then fill the region's model.
  local len = math.floor(H.RENDER_SECONDS * rate)
  local region = tr:to_track():bounce_range(0, len, ARDOUR.InterThreadInfo(), ARDOUR.LuaAPI.nil_proc(),
                                            false, "notes")
  assert(not region:isnil(), "empty MIDI region failed")
  tr:to_track():playlist():add_region(region, Temporal.timepos_t(0), 1, false)
  local mm = region:to_midiregion():model()
  local cmd = mm:new_note_diff_command("held note")
  local beats = math.floor(H.RENDER_SECONDS * bpm / 60)
  cmd:add(ARDOUR.LuaAPI.new_noteptr(0, Temporal.Beats(0, 0), Temporal.Beats(beats, 0), 60, 100))
  mm:apply_command(Session, cmd)
  sleep(1)  -- the model edit reaches the MIDI read path asynchronously
  print("NOTES|" .. #ARDOUR.LuaAPI.note_list(mm):table())
  H.step("MIDI region")
end
build()
H.save_and_close()
H.step("saved")
