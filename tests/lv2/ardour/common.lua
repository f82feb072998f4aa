-- What the session scripts share: finding a plug-in's parameter by name, the settings in each
-- format's terms, and saving.
local common = {}

function common.save(snapshot)
    -- snapshot ("" for the session itself), pending, switch to it, template, archive, used only
    Session:save_state(snapshot, false, false, false, false, false)
end

-- The plug-in on a track: the first one in its processor box.
function common.insert(track)
    local insert = Session:route_by_name(track):nth_plugin(0)
    assert(not insert:isnil(), track .. " has no plug-in")
    return insert
end

-- The number by which Ardour's Lua addresses the parameter NAME of the plug-in on TRACK (its
-- place among the plug-in's controls), and its descriptor.
local function find(track, name)
    local plugin = common.insert(track):to_insert():plugin(0)
    local which = 0
    while true do
        local port, found = plugin:nth_parameter(which, false)
        assert(found[2], "the " .. track .. " has no parameter " .. name)
        if plugin:parameter_label(port) == name then
            local _, descriptor = plugin:get_parameter_descriptor(port, ARDOUR.ParameterDescriptor())
            return which, descriptor[2]
        end
        which = which + 1
    end
end

-- The settings NAME=VALUE in ARGS from FIRST on, and for each track the control and the value it
-- takes: the LV2's controls take values in the parameter's own units, the VST3's a fraction of
-- the range (from the LV2's description of it).
function common.settings(args, first)
    local settings = { LV2 = {}, VST3 = {} }
    for i = first, #args do
        local name, value = args[i]:match("^(.-)=(.*)$")
        value = assert(tonumber(value), "not a NAME=VALUE setting: " .. args[i])
        local which, range = find("LV2", name)
        table.insert(settings.LV2, { name = name, which = which, value = value })
        table.insert(settings.VST3, { name = name, which = find("VST3", name),
                                      value = (value - range.lower) / (range.upper - range.lower) })
    end
    return settings
end

function common.apply(settings)
    for track, list in pairs(settings) do
        for _, s in ipairs(list) do
            assert(ARDOUR.LuaAPI.set_processor_param(common.insert(track), s.which, s.value),
                   "cannot set " .. track .. " " .. s.name)
        end
    end
end

-- Waits until both tracks' outputs feed the master bus, channel for channel: Ardour connects a
-- new track from a thread of its own, and a session saved before that exports silence.
function common.awaitConnections()
    for _ = 1, 500 do
        local connected = true
        for _, track in ipairs({ "LV2", "VST3" }) do
            for channel = 0, 1 do
                local master = Session:master_out():input():audio(channel):name()
                connected = connected and Session:route_by_name(track):output():audio(channel):connected_to(master)
            end
        end
        if connected then
            return
        end
        ARDOUR.LuaAPI.usleep(10000)
    end
    error("the tracks' outputs do not feed the master bus")
end

-- Both tracks' plug-ins and the tracks themselves report LATENCY samples. Ardour takes a
-- plug-in's latency from its report while it runs, so a few process cycles go first.
function common.checkLatency(latency)
    ARDOUR.LuaAPI.wait_for_process_callback(8, 5000)
    for _, track in ipairs({ "LV2", "VST3" }) do
        local plugin, route = common.insert(track):signal_latency(), Session:route_by_name(track):signal_latency()
        assert(plugin == latency and route == latency, string.format(
            "%s: Ardour takes %d samples of latency for the plug-in and %d for the track; the renderer reports %d",
            track, plugin, route, latency))
    end
end

return common
