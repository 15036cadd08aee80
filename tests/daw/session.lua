-- Drives a headless Ardour session with the dummy backend, for tests/daw/ardour-test.sh:
--   create DIR SAMPLES   a session with a stereo track playing PARVELIN, a 5.1 track playing PARVELIN Surround, and a
--                        12-channel (7.1.4) track playing PARVELIN Immersive and a 16-channel (9.1.6) one playing
--                        PARVELIN Immersive 16,
--                        each holding a silent region SAMPLES long whose files the test then fills with its input
--   bounce DIR TAG SAMPLES   bounces every track through its plug-ins, prints where each channel went, and saves
-- With PARVELIN_FORMAT=LV2 in the environment, the tracks play the LV2 builds, each given its state by the preset
-- labelled with the track's name.
local mode, dir = arg[1], arg[2]
local lv2 = os.getenv ("PARVELIN_FORMAT") == "LV2"
local tag = mode == "bounce" and arg[3] or nil
local samples = tonumber (mode == "bounce" and arg[4] or arg[3])

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (48000)
assert (AudioEngine:start (false) == 0, "the dummy backend did not start")

local function bounce (track, name)
    -- Up to the track's outputs, not through them: the panner is the host's, not the plug-in's.
    return track:bounce_range (0, samples, ARDOUR.InterThreadInfo (), track:main_outs (), false, name)
end

if mode == "create" then
    assert (create_session (dir, "daw", 48000), "could not create the session")

    for _, t in ipairs ({ { "stereo", 2, "PARVELIN" }, { "surround", 6, "PARVELIN Surround" },
                          { "immersive", 12, "PARVELIN Immersive" }, { "immersive16", 16, "PARVELIN Immersive 16" } }) do
        local name, channels, plugin_name = t[1], t[2], t[3]
        local track = Session:new_audio_track (channels, channels, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                                               ARDOUR.TrackMode.Normal, true):front ()
        -- As Ardour's editor makes tracks: outputs as many as inputs, whatever a plug-in offers beyond them.
        track:set_strict_io (true)
        track:playlist ():add_region (bounce (track, "input-" .. name), Temporal.timepos_t (0), 1, false, 0, 0, false)

        local plugin = ARDOUR.LuaAPI.new_plugin (Session, plugin_name,
                                                 lv2 and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3,
                                                 lv2 and name or "")
        assert (not plugin:isnil (), "Ardour does not know the plug-in " .. plugin_name)
        assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "could not insert " .. plugin_name)

        local insert = plugin:to_insert ()
        print ("track", name, plugin_name, insert:input_streams ():n_audio (), insert:output_streams ():n_audio ())
    end
elseif mode == "bounce" then
    assert (load_session (dir, "daw"), "could not open the session")

    for route in Session:get_tracks ():iter () do
        local track = route:to_track ()
        local region = bounce (track, tag .. "-" .. track:name ()):to_audioregion ()

        for c = 0, region:n_channels () - 1 do
            print ("bounced", track:name (), c, region:source (c):to_filesource ():path ())
        end
    end
else
    error ("usage: session.lua create DIR SAMPLES | bounce DIR TAG SAMPLES")
end

Session:save_state ("", false, false, false, false, false)
close_session ()
