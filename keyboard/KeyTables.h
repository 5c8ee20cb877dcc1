#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

/** The tables of the keyboard bridge: which X keys stand for the framework's key codes and modifier
    flags, and how a key of the X keyboard becomes a framework key press. Pure functions over X key
    symbols (the values of X11/keysym.h); they need no X connection and may run on any thread. */
namespace keyboard
{
/** An X key symbol (the type of X11's KeySym, without its header). */
using KeySym = unsigned long;

/** A modifier of a simulated key and the X key that gives it. */
struct ModifierKey
{
    int flag; // juce::ModifierKeys flag
    KeySym keySym;
};

/** The modifiers in the order in which a simulated key press holds them down: shift, control, alt.
    (The framework's command flag is the control flag on this system.) A key-up releases them in
    reverse order, after the main key. */
const std::array<ModifierKey, 3>& modifierKeys();

/** The X key symbol for a framework key code outside the printable range 33..126: space, escape,
    return, tab, delete, backspace, insert, the arrows, page up and down, home, end, F1 to F12 and the
    number pad keys. No value for any other code. */
std::optional<KeySym> specialKeySym (int keyCode);

/** The framework modifier flag that an X modifier key gives (shift, control or alt), or 0. */
int modifierFlagOf (KeySym keySym);

/** True for keys that only modify others (shift, control, alt, meta, super, hyper, the locks, the
    level and group shifts): pressing one alone is no key press to learn. */
bool isModifierKey (KeySym keySym);

/** The lower-case text that a key symbol types without modifiers; a dead key gives its accent on its
    own (dead acute gives "´"). No value for keys that type nothing (arrows, function keys). */
std::optional<juce::String> keySymText (KeySym keySym);

/** The framework key press for a key of the X keyboard, from the key symbols of its first two shift
    levels and the modifier flags held with it:
    - number pad keys give the number pad codes of their digit or operator (from either level, so
      with or without Num Lock), and the pad's Enter gives return;
    - keys of the special-key table give the framework code of that key (left tab gives tab);
    - other keys give the character they type without modifiers, ASCII letters upper-cased;
    - a key that types nothing gives key code 0. */
juce::KeyPress keyPressFor (KeySym level0, KeySym level1, int modifierFlags);
} // namespace keyboard
