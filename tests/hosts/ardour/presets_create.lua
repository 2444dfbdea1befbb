-- The factory presets in Ardour: a new session at 120 bpm, a MIDI track with the instrument, the
-- preset list as Ardour reads it from the plug-in, "Two Voices" loaded through Ardour's preset
-- interface, one held note from the session start, a bounce, then saved.
-- env: SESS_DIR SESS_NAME PLUG_ID TEST_LIB PARAMS_LUA PRESET
package.path = os.getenv("TEST_LIB") .. "/?.lua;" .. package.path
local H = require("session_common")
local rate = 48000
local bpm = 120
assert(create_session(os.getenv("SESS_DIR"), os.getenv("SESS_NAME"), rate), "create_session failed")
H.step("create_session")

local function build()
  local tm = Temporal.TempoMap.fetch_writable()
  tm:set_tempo(Temporal.Tempo(bpm, bpm, 4), Temporal.timepos_t(0))
  Temporal.TempoMap.update(tm)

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
  H.step("track + instrument")

  -- the factory presets by their number, as Ardour names them (VST3-P:<id>:<number>)
  for i = 0, 31 do
    local record = plug:preset_by_uri(string.format("VST3-P:%s:%04d", plug:unique_id(), i))
    if record and record.valid and record.label ~= "" then
      print(string.format("PRESET|%d|%s|%s", i, record.label, record.uri))
    end
  end
  local wanted = plug:preset_by_label(os.getenv("PRESET"))
  assert(wanted and wanted.valid, "no preset " .. os.getenv("PRESET"))
  H.step("preset list")
  assert(plug:load_preset(wanted), "load_preset failed")
  sleep(0.5)
  print("LOADED|" .. plug:last_preset().label)
  H.print_values(proc)
  H.step("preset")

  local len = math.floor(H.RENDER_SECONDS * rate)
  local region = tr:to_track():bounce_range(0, len, ARDOUR.InterThreadInfo(), ARDOUR.LuaAPI.nil_proc(),
                                            false, "notes")
  assert(not region:isnil(), "empty MIDI region failed")
  tr:to_track():playlist():add_region(region, Temporal.timepos_t(0), 1, false)
  local mm = region:to_midiregion():model()
  local cmd = mm:new_note_diff_command("held note")
  local beats = math.floor(H.RENDER_SECONDS * bpm / 60) + 1
  cmd:add(ARDOUR.LuaAPI.new_noteptr(0, Temporal.Beats(0, 0), Temporal.Beats(beats, 0), 60, 127))
  mm:apply_command(Session, cmd)
  sleep(1)
  H.step("MIDI region")
  tr, proc, plug, wanted = nil, nil, nil, nil
end
build()

local function render()
  local tr, proc = H.instrument()
  H.bounce(tr, proc, 0, math.floor(H.RENDER_SECONDS * rate), "preset")
  H.step("bounce")
end
render()
H.save_and_close()
H.step("saved")
