// Drives KWin's pointer and keyboard for the end-to-end tests, through KWin's fake-input
// protocol. Reads one command a line from standard input until it ends:
//   abs X Y            the pointer to (X, Y), in the desktop's logical pixels
//   rel DX DY          the pointer by (DX, DY)
//   press BUTTON       BUTTON (left, right or middle) down
//   release BUTTON     and up again
//   key CODE           an evdev key code (28 Return, 108 Down, 127 Menu, ...) down and up
//   sleep MS           a pause
//   sync               nothing but the acknowledgement
// Every command is flushed and acknowledged by KWin (a round trip) before "ok" is printed for
// it, so a script can pace itself by reading the answers. The one device lives as long as the
// program: KWin's seat has a pointer only while some input device exists, and the clients see
// that pointer come and go with it.
#include "fake-input-client-protocol.h"

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input *fake_input;
static uint32_t fake_input_version;

static void note_global(void *data, struct wl_registry *registry, uint32_t name,
                        const char *interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && fake_input == NULL) {
        // Version 4 has all this program asks for; a later KWin offers more.
        fake_input_version = version < 4 ? version : 4;
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface,
                                      fake_input_version);
    }
}

static void forget_global(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {note_global, forget_global};

// The evdev code of a button name, or 0 for none.
static uint32_t button_code(const char *name)
{
    if (strcmp(name, "left") == 0)
        return BTN_LEFT;
    if (strcmp(name, "right") == 0)
        return BTN_RIGHT;
    if (strcmp(name, "middle") == 0)
        return BTN_MIDDLE;
    return 0;
}

static void pause_ms(long ms)
{
    const struct timespec pause = {ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&pause, NULL);
}

// Carries out one command line; false when it can't be read.
static int run_command(const char *line)
{
    char verb[16], word[16];
    double x, y;
    long number;
    if (sscanf(line, "abs %lf %lf", &x, &y) == 2 && fake_input_version >= 3) {
        org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_double(x),
                                                        wl_fixed_from_double(y));
    } else if (sscanf(line, "rel %lf %lf", &x, &y) == 2) {
        org_kde_kwin_fake_input_pointer_motion(fake_input, wl_fixed_from_double(x),
                                               wl_fixed_from_double(y));
    } else if (sscanf(line, "%15s %15s", verb, word) == 2
               && (strcmp(verb, "press") == 0 || strcmp(verb, "release") == 0)
               && button_code(word) != 0) {
        const uint32_t state = strcmp(verb, "press") == 0 ? WL_POINTER_BUTTON_STATE_PRESSED
                                                          : WL_POINTER_BUTTON_STATE_RELEASED;
        org_kde_kwin_fake_input_button(fake_input, button_code(word), state);
    } else if (sscanf(line, "key %ld", &number) == 1 && number > 0 && fake_input_version >= 4) {
        org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)number,
                                             WL_KEYBOARD_KEY_STATE_PRESSED);
        org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)number,
                                             WL_KEYBOARD_KEY_STATE_RELEASED);
    } else if (sscanf(line, "sleep %ld", &number) == 1 && number >= 0) {
        pause_ms(number);
    } else if (sscanf(line, "%15s", verb) == 1 && strcmp(verb, "sync") == 0) {
        // Only the round trip below.
    } else {
        return 0;
    }
    return 1;
}

int main(int argc, char **argv)
{
    (void)argv;
    if (argc != 1) {
        fprintf(stderr, "usage: fake_input < COMMANDS (abs X Y | rel DX DY | press B | "
                        "release B | key CODE | sleep MS | sync, one a line)\n");
        return 2;
    }
    struct wl_display *display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "fake_input: can't connect to the Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (fake_input == NULL) {
        fprintf(stderr, "fake_input: the compositor offers no fake input\n");
        return 1;
    }
    // KWin drops the events of a device that hasn't asked; its first request makes the device.
    org_kde_kwin_fake_input_authenticate(fake_input, "Orlune tests", "end-to-end tests");
    if (wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "fake_input: the compositor closed the connection\n");
        return 1;
    }
    // The script may wait for this line before its first command: the device exists now.
    printf("ready\n");
    fflush(stdout);

    char line[256];
    int status = 0;
    while (fgets(line, sizeof line, stdin) != NULL) {
        if (line[0] == '\n' || line[0] == '#')
            continue;
        if (!run_command(line)) {
            fprintf(stderr, "fake_input: can't read the command %s", line);
            status = 2;
            break;
        }
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "fake_input: the compositor closed the connection\n");
            status = 1;
            break;
        }
        printf("ok\n");
        fflush(stdout);
    }
    org_kde_kwin_fake_input_destroy(fake_input);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
