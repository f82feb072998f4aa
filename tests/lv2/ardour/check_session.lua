-- Opens the session that build_session.lua saved and checks what it recalled: each setting on
-- both plug-ins, both tracks feeding the master bus, and the latency that Ardour compensates.
--   ardour7-lua check_session.lua DIR LATENCY NAME=VALUE...
local dir, latency = arg[1], tonumber(arg[2])
assert(latency, "usage: check_session.lua DIR LATENCY NAME=VALUE...")
local common = dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "common.lua")

AudioEngine:set_backend("None (Dummy)", "", "")
assert(load_session(dir, dir:match("([^/]+)/*$")), "cannot open the session")

for track, list in pairs(common.settings(arg, 3)) do
    for _, s in ipairs(list) do
        local recalled = ARDOUR.LuaAPI.get_processor_param(common.insert(track), s.which, true)
        assert(math.abs(recalled - s.value) < 1e-6,
               string.format("%s recalls %s as %.9g, not %.9g", track, s.name, recalled, s.value))
    end
end
common.awaitConnections()
common.checkLatency(latency)
close_session()
