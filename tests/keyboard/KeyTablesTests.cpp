#include "keyboard/KeyTables.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

namespace
{
using juce::KeyPress;
using juce::ModifierKeys;
constexpr keyboard::KeySym noSymbol = 0; // X11's NoSymbol
} // namespace

TEST (KeyTables, ModifiersGoDownShiftControlAlt)
{
    const auto& keys = keyboard::modifierKeys();
    ASSERT_EQ (keys.size(), 3u);
    EXPECT_EQ (keys[0].flag, ModifierKeys::shiftModifier);
    EXPECT_EQ (keys[0].keySym, (keyboard::KeySym) XK_Shift_L);
    EXPECT_EQ (keys[1].flag, ModifierKeys::ctrlModifier);
    EXPECT_EQ (keys[1].keySym, (keyboard::KeySym) XK_Control_L);
    EXPECT_EQ (keys[2].flag, ModifierKeys::altModifier);
    EXPECT_EQ (keys[2].keySym, (keyboard::KeySym) XK_Alt_L);
    EXPECT_EQ (ModifierKeys::commandModifier, ModifierKeys::ctrlModifier) << "command is control here";
}

// Every special key survives the road a learned key takes: X key -> key press -> stored description
// -> key press -> X key to post.
TEST (KeyTables, SpecialKeysRoundTripThroughTheirDescription)
{
    const std::pair<keyboard::KeySym, int> cases[] = {
        { XK_space, KeyPress::spaceKey },
        { XK_Escape, KeyPress::escapeKey },
        { XK_Return, KeyPress::returnKey },
        { XK_Tab, KeyPress::tabKey },
        { XK_Delete, KeyPress::deleteKey },
        { XK_BackSpace, KeyPress::backspaceKey },
        { XK_Insert, KeyPress::insertKey },
        { XK_Up, KeyPress::upKey },
        { XK_Down, KeyPress::downKey },
        { XK_Left, KeyPress::leftKey },
        { XK_Right, KeyPress::rightKey },
        { XK_Page_Up, KeyPress::pageUpKey },
        { XK_Page_Down, KeyPress::pageDownKey },
        { XK_Home, KeyPress::homeKey },
        { XK_End, KeyPress::endKey },
        { XK_F1, KeyPress::F1Key },
        { XK_F5, KeyPress::F5Key },
        { XK_F12, KeyPress::F12Key },
        { XK_KP_0, KeyPress::numberPad0 },
        { XK_KP_9, KeyPress::numberPad9 },
        { XK_KP_Add, KeyPress::numberPadAdd },
        { XK_KP_Subtract, KeyPress::numberPadSubtract },
        { XK_KP_Multiply, KeyPress::numberPadMultiply },
        { XK_KP_Divide, KeyPress::numberPadDivide },
        { XK_KP_Decimal, KeyPress::numberPadDecimalPoint },
        { XK_KP_Equal, KeyPress::numberPadEquals },
    };

    for (const auto& [keySym, code] : cases)
    {
        SCOPED_TRACE (code);
        const auto learned = keyboard::keyPressFor (keySym, noSymbol, ModifierKeys::ctrlModifier);
        EXPECT_EQ (learned.getKeyCode(), code);

        const auto stored = KeyPress::createFromDescription (learned.getTextDescription());
        EXPECT_EQ (stored, learned) << learned.getTextDescription();
        EXPECT_EQ (keyboard::specialKeySym (stored.getKeyCode()), keySym);
    }

    EXPECT_EQ (keyboard::specialKeySym (KeyPress::numberPadDelete), (keyboard::KeySym) XK_KP_Delete);
    EXPECT_FALSE (keyboard::specialKeySym ('a')) << "printable keys go through the character table";
    EXPECT_FALSE (keyboard::specialKeySym (KeyPress::F13Key));
    EXPECT_FALSE (keyboard::specialKeySym (0));
}

TEST (KeyTables, LearnedKeysReadAsTheFrameworkWritesThem)
{
    struct Case
    {
        const char* name;
        keyboard::KeySym level0, level1;
        int modifiers;
        KeyPress expected;
    };

    const auto shiftCtrl = ModifierKeys::shiftModifier | ModifierKeys::ctrlModifier;

    const Case cases[] = {
        { "letter, upper-cased", XK_a, XK_A, 0, KeyPress ('A') },
        { "letter with modifiers", XK_z, XK_Z, shiftCtrl, KeyPress ('Z', ModifierKeys (shiftCtrl), 0) },
        { "digit", XK_1, XK_exclam, 0, KeyPress ('1') },
        { "punctuation", XK_slash, XK_question, ModifierKeys::altModifier,
          KeyPress ('/', ModifierKeys::altModifier, 0) },
        { "non-ASCII letter keeps its case", XK_adiaeresis, XK_Adiaeresis, 0, KeyPress (0xe4) },
        { "Cyrillic letter", XK_Cyrillic_a, XK_Cyrillic_A, 0, KeyPress (0x430) },
        { "pad 5 without Num Lock", XK_KP_Begin, XK_KP_5, 0, KeyPress (KeyPress::numberPad5) },
        { "pad 7 without Num Lock", XK_KP_Home, XK_KP_7, 0, KeyPress (KeyPress::numberPad7) },
        { "pad decimal", XK_KP_Delete, XK_KP_Decimal, 0, KeyPress (KeyPress::numberPadDecimalPoint) },
        { "pad comma", XK_KP_Delete, XK_KP_Separator, 0, KeyPress (KeyPress::numberPadDecimalPoint) },
        { "pad enter is return", XK_KP_Enter, noSymbol, 0, KeyPress (KeyPress::returnKey) },
        { "left tab is tab", XK_ISO_Left_Tab, noSymbol, ModifierKeys::shiftModifier,
          KeyPress (KeyPress::tabKey, ModifierKeys::shiftModifier, 0) },
        { "key that types nothing", XK_Print, noSymbol, 0, KeyPress (0) },
        { "media key", 0x1008ff14 /* XF86AudioPlay */, noSymbol, 0, KeyPress (0) },
        { "no symbol", noSymbol, noSymbol, 0, KeyPress (0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto key = keyboard::keyPressFor (c.level0, c.level1, c.modifiers);
        EXPECT_EQ (key.getKeyCode(), c.expected.getKeyCode());
        EXPECT_EQ (key.getModifiers(), c.expected.getModifiers());
        EXPECT_EQ (key.getTextCharacter(), 0);
    }
}

TEST (KeyTables, ModifierKeysAndKeyTexts)
{
    for (const auto keySym : { XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L, XK_Alt_R, XK_Meta_L,
                               XK_Super_L, XK_Hyper_R, XK_Caps_Lock, XK_Num_Lock, XK_ISO_Level3_Shift, XK_Mode_switch })
        EXPECT_TRUE (keyboard::isModifierKey (keySym)) << keySym;

    for (const auto keySym : { XK_a, XK_Return, XK_F1, XK_KP_5, XK_space, XK_Escape })
        EXPECT_FALSE (keyboard::isModifierKey (keySym)) << keySym;

    EXPECT_EQ (keyboard::modifierFlagOf (XK_Shift_R), ModifierKeys::shiftModifier);
    EXPECT_EQ (keyboard::modifierFlagOf (XK_Control_R), ModifierKeys::ctrlModifier);
    EXPECT_EQ (keyboard::modifierFlagOf (XK_Meta_L), ModifierKeys::altModifier);
    EXPECT_EQ (keyboard::modifierFlagOf (XK_Super_L), 0) << "the framework has no flag for it here";
    EXPECT_EQ (keyboard::modifierFlagOf (XK_a), 0);

    const std::pair<keyboard::KeySym, const char*> texts[] = {
        { XK_a, "a" },
        { XK_A, "a" },
        { XK_1, "1" },
        { XK_space, " " },
        { XK_KP_Divide, "/" },
        { XK_odiaeresis, "\xc3\xb6" },
        { XK_dead_acute, "\xc2\xb4" },
        { XK_dead_circumflex, "^" },
    };

    for (const auto& [keySym, text] : texts)
        EXPECT_EQ (keyboard::keySymText (keySym), juce::String::fromUTF8 (text)) << keySym;

    for (const auto keySym : { XK_Return, XK_Tab, XK_Escape, XK_BackSpace, XK_Delete, XK_Left, XK_F3, 0 })
        EXPECT_FALSE (keyboard::keySymText (keySym)) << keySym;
}
