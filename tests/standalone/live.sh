# The live tests' shared steps, sourced by jack-test.sh and pipewire-test.sh. They set first: test (the name said when
# something fails), work (their folder; its *.log files are shown then), probe, daw, and jack: what runs a JACK client
# ("" for JACK's own library, "pw-jack" for PipeWire's).

wait_for() # what, then a command that succeeds once it is there
{
    local what="$1"
    shift

    for _ in $(seq 100); do
        "$@" > /dev/null 2>&1 && return 0
        sleep 0.2
    done

    echo "$test: $what never appeared" >&2
    cat "$work"/*.log >&2
    exit 1
}

# Plays the probe's impulse into the Standalone's channels (a count, or a list such as "1,2,4") and compares the
# recording with $work/reference.wav (compare-shifted's extra arguments after these: the reference's channels, a
# tolerance); says what it shows, or fails.
plays_as_render() # recording name, channels, what it shows, then compare-shifted's extra arguments
{
    local recording="$work/$1.wav" channels="$2" what="$3"
    shift 3
    $jack "$probe" PARVELIN "$channels" 24000 "$recording"

    if python3 "$daw" compare-shifted "$work/reference.wav" "$recording" "$@"; then
        echo "$what"
    else
        echo "not so: $what" >&2
        exit 1
    fi
}
