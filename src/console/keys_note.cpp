/*
 * One global note backs the scopes, which must therefore end in reverse order of creation.
 */
#include "console/keys_note.h"

namespace pc {
namespace {
KeysNote g_note = KeysNote::Main;
}  // namespace

KeysNote keys_note() { return g_note; }

KeysNoteScope::KeysNoteScope(KeysNote note) : before_(g_note) { g_note = note; }
KeysNoteScope::~KeysNoteScope() { g_note = before_; }

}  // namespace pc
