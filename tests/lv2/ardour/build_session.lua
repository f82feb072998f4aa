-- Builds the session in DIR, named after the folder: a stereo track "LV2" with the LV2 and a
-- stereo track "VST3" with the VST3, each playing the imported clip, the same settings on both,
-- region fades off. Saves the session (both tracks) and the snapshots "lv2" and "vst3" with only
-- that track active, for export.
--   ardour7-lua build_session.lua DIR CLIP.wav LV2_URI VST3_NAME LATENCY NAME=VALUE...
-- NAME is a parameter's name as both formats publish it, VALUE in the parameter's own units;
-- LATENCY is what both plug-ins must report with these settings.
local dir, clip, lv2Uri, vst3Name, latency = arg[1], arg[2], arg[3], arg[4], tonumber(arg[5])
assert(latency, "usage: build_session.lua DIR CLIP.wav LV2_URI VST3_NAME LATENCY NAME=VALUE...")
local common = dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "common.lua")
local name, rate = dir:match("([^/]+)/*$"), 48000

-- The frame count of a stereo float WAV: its data chunk's size over 8 bytes a frame.
local function frameCount(path)
    local f = assert(io.open(path, "rb"))
    local bytes = f:read("a")
    f:close()
    local at = 13
    while at < #bytes do
        local id, size = bytes:sub(at, at + 3), string.unpack("<I4", bytes, at + 4)
        if id == "data" then
            return size // 8
        end
        at = at + 8 + size + size % 2
    end
    error(path .. " has no data chunk")
end

-- Ardour 7.3's Lua has no import outside its editor, so the clip goes in as an import leaves it:
-- the file in the session's audio folder, one source for each of its channels, a region of the
-- whole file on each track's playlist, the session range around it. The session file gives times
-- in superclock ticks, 282,240,000 a second.
local sourcesXml = [[<Sources>
    <Source name="clip.wav" type="audio" flags="" id="%d" channel="0" origin=""/>
    <Source name="clip.wav" type="audio" flags="" id="%d" channel="1" origin=""/>
  </Sources>]]
local regionXml = [[>
      <Region name="clip" id="%d" type="audio" position="a0" start="a0" length="%s@a0" channels="2"
              source-0="%d" source-1="%d" master-source-0="%d" master-source-1="%d"/>
    </Playlist>]]
local locationsXml = [[<Locations>
    <Location id="%d" name="session" start="a0" end="%s" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>
  </Locations>]]

local function import(path, frames, trackNames)
    local f = assert(io.open(path, "rb"))
    local wav = f:read("a")
    f:close()
    f = assert(io.open(dir .. "/interchange/" .. name .. "/audiofiles/clip.wav", "wb"))
    f:write(wav)
    f:close()

    local file = dir .. "/" .. name .. ".ardour"
    f = assert(io.open(file))
    local xml = f:read("a")
    f:close()

    -- Replaces the first match of PATTERN with what EDIT makes of it.
    local function replace(pattern, edit)
        local count
        xml, count = xml:gsub(pattern, edit, 1)
        assert(count == 1, "the session file has no " .. pattern)
    end
    -- New objects take IDs from the session's counter, which then goes past them.
    local lastId = tonumber(xml:match('id%-counter="(%d+)"'))
    local function newId()
        lastId = lastId + 1
        return lastId
    end

    local length = "a" .. frames * (282240000 // rate)
    local left, right = newId(), newId()
    replace("<Sources/>", function()
        return sourcesXml:format(left, right)
    end)
    for _, track in ipairs(trackNames) do
        replace('<Playlist [^>]*name="' .. track .. '"[^>]*/>', function(playlist)
            return playlist:sub(1, -3) .. regionXml:format(newId(), length, left, right, left, right)
        end)
    end
    replace("<Locations/>", function()
        return locationsXml:format(newId(), length)
    end)
    replace('id%-counter="%d+"', function()
        return ('id-counter="%d"'):format(newId())
    end)

    f = assert(io.open(file, "w"))
    f:write(xml)
    f:close()
end

AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(dir, name, rate), "cannot create the session")
for _, track in ipairs({ "LV2", "VST3" }) do
    Session:new_audio_track(2, 2, nil, 1, track, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
end
common.awaitConnections()
common.save("")
close_session()

local frames = frameCount(clip)
import(clip, frames, { "LV2", "VST3" })
assert(load_session(dir, name), "cannot load the session after the import")

for _, track in ipairs({ "LV2", "VST3" }) do
    local route = Session:route_by_name(track)
    local regions = route:to_track():playlist():region_list()
    assert(regions:size() == 1, track .. " has " .. regions:size() .. " regions")
    for region in regions:iter() do
        assert(region:length():samples() == frames, track .. "'s region is not the whole clip")
        -- Ardour fades every region in and out over 64 samples by default; the comparison wants the
        -- clip as it is.
        region:to_audioregion():set_fade_in_active(false)
        region:to_audioregion():set_fade_out_active(false)
    end

    local type = track == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
    local plugin = ARDOUR.LuaAPI.new_plugin(Session, track == "LV2" and lv2Uri or vst3Name, type, "")
    assert(not plugin:isnil(), "Ardour does not find the " .. track)
    assert(route:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot insert the " .. track)
end
common.apply(common.settings(arg, 6))
common.checkLatency(latency)

common.save("")

-- Each export snapshot starts from the session as saved, with the other track switched off: no
-- track is switched on again within a run.
for _, only in ipairs({ "LV2", "VST3" }) do
    close_session()
    assert(load_session(dir, name), "cannot reopen the session")
    Session:route_by_name(only == "LV2" and "VST3" or "LV2"):set_active(false, nil)
    common.save(only:lower())
end
close_session()
