// A JACK MIDI sender for the host tests: plays a list of timed messages from its port "out" and
// ends. Times count from the first cycle in which the port is connected, so the test connects it
// to the client under test and the messages arrive as listed.
// usage: jack_midi_send CLIENT SECONDS:HEX...   in time order, e.g. 0.5:b0007f (CC 0 = 127 on
//        channel 1)
// Exit status: 0 every message sent, 1 no server, no connection within 10 s or a write failed,
// 2 bad usage.
#define _POSIX_C_SOURCE 200809L
#include <jack/jack.h>
#include <jack/midiport.h>
#include <ctype.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { MAX_MESSAGES = 64, MAX_BYTES = 3 };

typedef struct {
    double seconds;
    jack_nframes_t frame;
    unsigned char bytes[MAX_BYTES];
    size_t size;
} Message;

static Message messages[MAX_MESSAGES];
static int messageCount;
static jack_port_t* port;
static jack_nframes_t elapsed;   // the process thread's own: frames since the port was connected,
static int next;                 // and the next message to send
static atomic_int connected, done, failed;

static int parseMessage(const char* text, Message* message) {
    char* rest = NULL;
    message->seconds = strtod(text, &rest);
    if (rest == text || *rest != ':' || !(message->seconds >= 0.0)) return 0;
    const char* hex = rest + 1;
    const size_t digits = strlen(hex);
    if (digits == 0 || digits % 2 != 0 || digits / 2 > MAX_BYTES) return 0;
    message->size = digits / 2;
    for (size_t i = 0; i < digits; ++i) {
        if (!isxdigit((unsigned char)hex[i])) return 0;
    }
    for (size_t i = 0; i < message->size; ++i) {
        const char pair[3] = {hex[2 * i], hex[2 * i + 1], '\0'};
        message->bytes[i] = (unsigned char)strtoul(pair, NULL, 16);
    }
    return (message->bytes[0] & 0x80) != 0;  // a status byte first
}

// The JACK process thread.
static int process(jack_nframes_t frames, void* arg) {
    (void)arg;
    void* buffer = jack_port_get_buffer(port, frames);
    jack_midi_clear_buffer(buffer);
    if (!atomic_load(&connected)) {
        if (jack_port_connected(port) == 0) return 0;
        atomic_store(&connected, 1);
    }
    while (next < messageCount && messages[next].frame < elapsed + frames) {
        const Message* m = &messages[next++];
        const jack_nframes_t at = m->frame > elapsed ? m->frame - elapsed : 0;
        if (jack_midi_event_write(buffer, at, m->bytes, m->size) != 0) atomic_store(&failed, 1);
    }
    elapsed += frames;
    if (next == messageCount) atomic_store(&done, 1);
    return 0;
}

static void sleepMs(long ms) {
    const struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

int main(int argc, char** argv) {
    if (argc < 3 || argc - 2 > MAX_MESSAGES) {
        fprintf(stderr, "usage: jack_midi_send CLIENT SECONDS:HEX... (at most %d messages)\n", MAX_MESSAGES);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        Message* m = &messages[messageCount++];
        if (!parseMessage(argv[i], m) || (messageCount > 1 && m->seconds < m[-1].seconds)) {
            fprintf(stderr, "jack_midi_send: bad message %s (or out of order)\n", argv[i]);
            return 2;
        }
    }

    jack_client_t* client = jack_client_open(argv[1], JackNoStartServer, NULL);
    if (client == NULL) {
        fprintf(stderr, "jack_midi_send: no JACK server\n");
        return 1;
    }
    const double rate = jack_get_sample_rate(client);
    for (int i = 0; i < messageCount; ++i)
        messages[i].frame = (jack_nframes_t)(messages[i].seconds * rate + 0.5);
    port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (port == NULL || jack_set_process_callback(client, process, NULL) != 0 || jack_activate(client) != 0) {
        fprintf(stderr, "jack_midi_send: could not start the port\n");
        jack_client_close(client);
        return 1;
    }
    // in 10 ms steps: up to 10 s to be connected, then the schedule's length and a second
    const int limit = 1000 + (int)(messages[messageCount - 1].seconds * 100.0) + 100;
    for (int waited = 0; !atomic_load(&done) && waited < limit; ++waited) {
        if (waited >= 1000 && !atomic_load(&connected)) break;
        sleepMs(10);
    }
    sleepMs(100);  // the last cycle's messages reach the other client
    jack_client_close(client);
    if (!atomic_load(&done))
        fprintf(stderr, "jack_midi_send: %s\n",
                atomic_load(&connected) ? "the schedule did not finish" : "never connected");
    if (atomic_load(&failed)) fprintf(stderr, "jack_midi_send: a message did not fit its cycle\n");
    return atomic_load(&done) && !atomic_load(&failed) ? 0 : 1;
}
