#include "keyboard/KeyTables.h"

#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <utility>
#include <vector>

namespace keyboard
{
namespace
{
    // Framework key code -> X key symbol. The framework's key codes are run-time constants, hence a
    // table built on first use rather than a switch.
    const std::vector<std::pair<int, KeySym>>& specialKeys()
    {
        using K = juce::KeyPress;
        static const std::vector<std::pair<int, KeySym>> table {
            { K::spaceKey, XK_space },
            { K::escapeKey, XK_Escape },
            { K::returnKey, XK_Return },
            { K::tabKey, XK_Tab },
            { K::deleteKey, XK_Delete },
            { K::backspaceKey, XK_BackSpace },
            { K::insertKey, XK_Insert },
            { K::upKey, XK_Up },
            { K::downKey, XK_Down },
            { K::leftKey, XK_Left },
            { K::rightKey, XK_Right },
            { K::pageUpKey, XK_Page_Up },
            { K::pageDownKey, XK_Page_Down },
            { K::homeKey, XK_Home },
            { K::endKey, XK_End },
            { K::F1Key, XK_F1 },
            { K::F2Key, XK_F2 },
            { K::F3Key, XK_F3 },
            { K::F4Key, XK_F4 },
            { K::F5Key, XK_F5 },
            { K::F6Key, XK_F6 },
            { K::F7Key, XK_F7 },
            { K::F8Key, XK_F8 },
            { K::F9Key, XK_F9 },
            { K::F10Key, XK_F10 },
            { K::F11Key, XK_F11 },
            { K::F12Key, XK_F12 },
            { K::numberPad0, XK_KP_0 },
            { K::numberPad1, XK_KP_1 },
            { K::numberPad2, XK_KP_2 },
            { K::numberPad3, XK_KP_3 },
            { K::numberPad4, XK_KP_4 },
            { K::numberPad5, XK_KP_5 },
            { K::numberPad6, XK_KP_6 },
            { K::numberPad7, XK_KP_7 },
            { K::numberPad8, XK_KP_8 },
            { K::numberPad9, XK_KP_9 },
            { K::numberPadAdd, XK_KP_Add },
            { K::numberPadSubtract, XK_KP_Subtract },
            { K::numberPadMultiply, XK_KP_Multiply },
            { K::numberPadDivide, XK_KP_Divide },
            { K::numberPadDecimalPoint, XK_KP_Decimal },
            { K::numberPadEquals, XK_KP_Equal },
            { K::numberPadDelete, XK_KP_Delete },
        };
        return table;
    }

    // Number pad keys as a learned key press reads them: the digit or operator of the key, whichever
    // shift level carries it.
    std::optional<int> numberPadCode (KeySym keySym)
    {
        using K = juce::KeyPress;

        if (keySym >= XK_KP_0 && keySym <= XK_KP_9)
            return K::numberPad0 + static_cast<int> (keySym - XK_KP_0);

        switch (keySym)
        {
            case XK_KP_Add:
                return K::numberPadAdd;
            case XK_KP_Subtract:
                return K::numberPadSubtract;
            case XK_KP_Multiply:
                return K::numberPadMultiply;
            case XK_KP_Divide:
                return K::numberPadDivide;
            case XK_KP_Decimal:
            case XK_KP_Separator:
                return K::numberPadDecimalPoint;
            case XK_KP_Equal:
                return K::numberPadEquals;
            case XK_KP_Enter:
                return K::returnKey;
            default:
                return std::nullopt;
        }
    }

    // Dead keys type their accent on its own when followed by space.
    std::optional<juce::juce_wchar> deadKeyAccent (KeySym keySym)
    {
        switch (keySym)
        {
            case XK_dead_grave:
                return U'`';
            case XK_dead_acute:
                return U'\u00b4';
            case XK_dead_circumflex:
                return U'^';
            case XK_dead_tilde:
                return U'~';
            case XK_dead_macron:
                return U'\u00af';
            case XK_dead_breve:
                return U'\u02d8';
            case XK_dead_abovedot:
                return U'\u02d9';
            case XK_dead_diaeresis:
                return U'\u00a8';
            case XK_dead_abovering:
                return U'\u02da';
            case XK_dead_doubleacute:
                return U'\u02dd';
            case XK_dead_caron:
                return U'\u02c7';
            case XK_dead_cedilla:
                return U'\u00b8';
            case XK_dead_ogonek:
                return U'\u02db';
            default:
                return std::nullopt;
        }
    }
} // namespace

const std::array<ModifierKey, 3>& modifierKeys()
{
    static const std::array<ModifierKey, 3> keys { {
        { juce::ModifierKeys::shiftModifier, XK_Shift_L },
        { juce::ModifierKeys::ctrlModifier, XK_Control_L },
        { juce::ModifierKeys::altModifier, XK_Alt_L },
    } };
    return keys;
}

std::optional<KeySym> specialKeySym (int keyCode)
{
    for (const auto& [code, keySym] : specialKeys())
        if (code == keyCode)
            return keySym;

    return std::nullopt;
}

int modifierFlagOf (KeySym keySym)
{
    switch (keySym)
    {
        case XK_Shift_L:
        case XK_Shift_R:
            return juce::ModifierKeys::shiftModifier;
        case XK_Control_L:
        case XK_Control_R:
            return juce::ModifierKeys::ctrlModifier;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R:
            return juce::ModifierKeys::altModifier;
        default:
            return 0;
    }
}

bool isModifierKey (KeySym keySym)
{
    return (keySym >= XK_Shift_L && keySym <= XK_Hyper_R) // shifts, controls, locks, meta, alt, super, hyper
           || (keySym >= XK_ISO_Lock && keySym <= XK_ISO_Last_Group_Lock) // level and group shifts
           || keySym == XK_Mode_switch || keySym == XK_Num_Lock;
}

std::optional<juce::String> keySymText (KeySym keySym)
{
    if (const auto accent = deadKeyAccent (keySym))
        return juce::String::charToString (*accent);

    const auto lower = xkb_keysym_to_lower (static_cast<xkb_keysym_t> (keySym));
    const auto character = xkb_keysym_to_utf32 (lower);

    // Control characters (return, tab, escape...) type no text.
    if (character < 0x20 || character == 0x7f)
        return std::nullopt;

    return juce::String::charToString (static_cast<juce::juce_wchar> (character));
}

juce::KeyPress keyPressFor (KeySym level0, KeySym level1, int modifierFlags)
{
    const juce::ModifierKeys modifiers (modifierFlags);

    if (level0 >= XK_KP_Space && level0 <= XK_KP_Equal)
    {
        for (const auto keySym : { level0, level1 })
            if (const auto code = numberPadCode (keySym))
                return { *code, modifiers, 0 };
    }

    if (level0 == XK_ISO_Left_Tab)
        return { juce::KeyPress::tabKey, modifiers, 0 };

    for (const auto& [code, keySym] : specialKeys())
        if (keySym == level0)
            return { code, modifiers, 0 };

    const auto character = xkb_keysym_to_utf32 (static_cast<xkb_keysym_t> (level0));

    if (character < 0x20 || character == 0x7f)
        return { 0, modifiers, 0 };

    // Only ASCII letters are upper-cased, as a key press description writes them.
    const auto code = (character >= 'a' && character <= 'z') ? character - 'a' + 'A' : character;
    return { static_cast<int> (code), modifiers, 0 };
}
} // namespace keyboard
