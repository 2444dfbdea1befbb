-- Phases 2 and 3: load a saved snapshot in a fresh process, print the parameter values, bounce
-- the track through the instrument, save under a new snapshot name.
-- env: SESS_DIR LOAD_SNAPSHOT SAVE_AS TEST_LIB PARAMS_LUA
package.path = os.getenv("TEST_LIB") .. "/?.lua;" .. package.path
local H = require("session_common")
assert(load_session(os.getenv("SESS_DIR"), os.getenv("LOAD_SNAPSHOT")), "load_session failed")
H.step("load_session")

local function inspect_and_render()
  local tr, proc = H.instrument()
  H.print_values(proc)
  local rate = Session:nominal_sample_rate()
  H.bounce(tr, proc, 0, math.floor(H.RENDER_SECONDS * rate), os.getenv("SAVE_AS"))
  H.step("bounce")
end
inspect_and_render()
H.save_and_close(os.getenv("SAVE_AS"))
H.step("saved")
