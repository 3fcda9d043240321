// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/hotkeys.h"

#include <QSocketNotifier>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace qor::platform {

namespace {
constexpr quint16 kShift = 0x2000;
constexpr quint16 kCtrl = 0x4000;
constexpr quint16 kAlt = 0x8000;
constexpr int kVkF1 = 0x70;
constexpr quint32 kXkF1 = 0xFFBE; // keysyms of F1..F24 follow each other
constexpr quint32 kXkLowerA = 0x61;

// The keysym of a stored key code; 0 for keys without one.
quint32 keysymOf(int vk)
{
    // Digits map to themselves and letters to the unshifted keysym. For example, 'C' gives
    // kXkLowerA + 2, and F3 (kVkF1 + 2) gives kXkF1 + 2. Any other key gives 0, which
    // RegisterHotKey refuses.
    if (vk >= '0' && vk <= '9')
        return quint32(vk);
    if (vk >= 'A' && vk <= 'Z')
        return kXkLowerA + quint32(vk - 'A'); // the keysym of the unshifted key
    if (vk >= kVkF1 && vk < kVkF1 + 24)
        return kXkF1 + quint32(vk - kVkF1);
    return 0;
}

// Lock modifiers an X server reports with the key: a grab covers each combination.
const quint16 kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
} // namespace

// Holds the X connection and the first screen's root window. connectDisplay creates it once, and
// only the destructor frees it.
struct THotKeys::Display {
    xcb_connection_t *conn = nullptr;
    xcb_window_t root = 0;
};

THotKeys::THotKeys(QObject *parent) : QObject(parent) {}

THotKeys::~THotKeys()
{
    // Ungrabbing needs the connection, so it runs first. The notifier is deleted before the
    // connection closes, so it never watches a closed descriptor.
    UnregisterAll();
    if (m_display) {
        delete m_notifier;
        xcb_disconnect(m_display->conn);
        delete m_display;
    }
}

bool THotKeys::connectDisplay()
{
    if (m_display)
        return true;
    // Without DISPLAY, no connection is tried. XCB returns a connection object even on failure,
    // and that object must still be disconnected.
    if (!std::getenv("DISPLAY"))
        return false;
    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        xcb_disconnect(conn);
        return false;
    }
    const xcb_setup_t *setup = xcb_get_setup(conn);
    // Grabs on the root window catch the key wherever the focus is.
    m_display = new Display{conn, xcb_setup_roots_iterator(setup).data->root};
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(conn), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &THotKeys::readEvents);
    return true;
}

bool THotKeys::RegisterHotKey(int id, quint16 code)
{
    // Only the low byte selects the key. The high bits are the modifier flags.
    const quint32 keysym = keysymOf(code & 0xFF);
    if (!keysym || !connectDisplay())
        return false;
    xcb_connection_t *conn = m_display->conn;
    const xcb_setup_t *setup = xcb_get_setup(conn);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    using Reply = std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)>;
    // The keysym table has count rows of keysyms_per_keycode entries each. The unique_ptr frees
    // the reply with std::free.
    Reply mapping(
        xcb_get_keyboard_mapping_reply(conn, xcb_get_keyboard_mapping(conn, quint8(first), quint8(count)), nullptr),
        &std::free);
    if (!mapping)
        return false;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    quint8 keycode = 0;
    // The first keycode whose row holds the keysym wins. The inner break ends the row, and the
    // outer condition stops the scan.
    for (int i = 0; i < count && !keycode; ++i)
        for (int j = 0; j < perCode; ++j)
            if (syms[i * perCode + j] == keysym) {
                keycode = quint8(first + i);
                break;
            }
    if (!keycode)
        return false;
    quint16 mods = 0;
    if (code & kShift)
        mods |= XCB_MOD_MASK_SHIFT;
    if (code & kCtrl)
        mods |= XCB_MOD_MASK_CONTROL;
    if (code & kAlt)
        mods |= XCB_MOD_MASK_1;
    // X matches the modifier state exactly, so the key is grabbed once per lock combination. For
    // example, Ctrl+F3 with Caps Lock on reaches only the Control|Lock grab. The checked request
    // waits for the server's answer.
    for (quint16 lock : kLockMasks) {
        xcb_generic_error_t *error =
            xcb_request_check(conn, xcb_grab_key_checked(conn, 1, m_display->root, quint16(mods | lock), keycode,
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error) {
            // Held by another client: give back what this call took.
            std::free(error);
            for (quint16 undo : kLockMasks)
                xcb_ungrab_key(conn, keycode, m_display->root, quint16(mods | undo));
            xcb_flush(conn);
            return false;
        }
    }
    // The modifiers are stored without lock bits, the form readEvents compares against. An
    // existing id's entry is replaced.
    m_grabs.insert(id, {keycode, mods});
    return true;
}

void THotKeys::UnregisterAll()
{
    if (!m_display)
        return;
    for (const Grab &g : std::as_const(m_grabs))
        for (quint16 lock : kLockMasks)
            xcb_ungrab_key(m_display->conn, g.keycode, m_display->root, quint16(g.modifiers | lock));
    // xcb_ungrab_key only queues requests, so the flush sends them.
    xcb_flush(m_display->conn);
    m_grabs.clear();
}

void THotKeys::readEvents()
{
    // Drains every queued event on each wake. XCB allocates each event, and it is freed with
    // std::free.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_display->conn)) {
        // Masking with 0x7F clears the bit XCB sets on events sent by another client, so such
        // presses count too.
        if ((event->response_type & 0x7F) == XCB_KEY_PRESS) {
            const auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
            // Lock bits are dropped so that any lock state matches. Every id stored with the same
            // key and modifiers fires.
            const quint16 mods = key->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
            for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it)
                if (it->keycode == key->detail && it->modifiers == mods)
                    emit activated(it.key());
        }
        std::free(event);
    }
}

} // namespace qor::platform
