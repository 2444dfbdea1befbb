-- Helpers shared by the headless Ardour (ardour7-lua) phases of the VST3 host test.
-- Every phase prints machine-readable lines (PARAM, VALUE, BOUNCE, ...) that check_session.py reads.
local M = {}

M.TRACK = "Synth"

-- Parameter values the test sets before the first save, by name (written by make_fixture.py).
M.TEST_VALUES = dofile(os.getenv("PARAMS_LUA"))

-- Prints how long the phase has run so far.
local t0 = ARDOUR.LuaAPI.monotonic_time() / 1e6
function M.step(msg)
  print(string.format("STEP %-28s %6.2fs", msg, ARDOUR.LuaAPI.monotonic_time() / 1e6 - t0))
end

-- The instrument processor of the test track (asserts it is there).
function M.instrument()
  local tr = Session:route_by_name(M.TRACK)
  assert(not tr:isnil(), "track missing")
  local proc = tr:nth_plugin(0)
  assert(not proc:isnil(), "instrument missing")
  return tr, proc
end

-- Walks the plug-in's input controls: fn(which, pid, descriptor, control).
-- "which" is the index LuaAPI.set/get_processor_param take.
function M.each_input_param(proc, fn)
  local plug = proc:to_insert():plugin(0)
  local n = 0
  while true do
    local pid, refs = plug:nth_parameter(n, true)
    if not refs[2] then return end
    if plug:parameter_is_input(pid) then
      local _, d = plug:get_parameter_descriptor(pid, ARDOUR.ParameterDescriptor())
      local ctrl = proc:to_automatable():automation_control(
        Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, pid), false)
      fn(n, pid, d[2], ctrl)
    end
    n = n + 1
  end
end

-- Prints one VALUE line per named test parameter with its current value.
function M.print_values(proc)
  M.each_input_param(proc, function(which, pid, desc, ctrl)
    if M.TEST_VALUES[desc.label] ~= nil then
      local v = ARDOUR.LuaAPI.get_processor_param(proc, which, true)
      print(string.format("VALUE|%s|%.6f", desc.label, v))
    end
  end)
end

-- Renders the track through the instrument and prints the bounced files.
function M.bounce(track, proc, s0, s1, name)
  local r = track:to_track():bounce_range(s0, s1, ARDOUR.InterThreadInfo(), proc, true, name)
  assert(not r:isnil(), "bounce_range failed")
  local ar = r:to_audioregion()
  local paths = {}
  for c = 0, ar:n_channels() - 1 do paths[#paths + 1] = ar:source(c):to_filesource():path() end
  print(string.format("BOUNCE|%s|%.4f|%s", name, ar:maximum_amplitude(nil), table.concat(paths, ",")))
end

-- The bounce covers this many seconds from the session start.
M.RENDER_SECONDS = 6

-- Saves under a snapshot name and closes. Every Lua reference to session objects must be gone
-- before close_session(), else Ardour 7 frees routes twice at exit.
function M.save_and_close(snapshot)
  collectgarbage(); collectgarbage()
  sleep(0.2)
  Session:save_state(snapshot or "", false, false, false, false, false)
  close_session()
end

return M
