#pragma once

#include "vocabulary/Identifiers.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** The kind of a usage event passed to the analytics singleton. The processor uses event and
    pageView only. */
enum class AnalyticsEventType : int
{
    event = 0,
    sessionStart = 1,
    sessionEnd = 2,
    screenView = 3,
    pageView = 4
};

/** The schema of the state tree and of the Bluetooth adapter tree: every node type with its parents,
    children and properties (each with the value kind its writers store and whether it is saved), the
    command nodes with their targets and payloads, the settings keys with their defaults, the usage
    events, and the codes and fixed texts that properties hold.

    Values are `juce::var`s of four kinds. A tree read from XML holds every property as text, so readers
    convert with the var conversions ((int), (bool), (double), toString()) and never test the kind;
    equality compares values. An absent property reads as 0, false or the empty text. */
namespace Schema
{
enum class ValueKind
{
    integer,  // 32-bit signed; in XML a decimal number
    boolean,  // in XML "1" or "0"
    floating, // 64-bit double; in XML "0.0" for whole values, else up to 17 significant digits
    text,     // UTF-8 text
    none      // a name that is watched or removed but never written
};

/** Whether a property survives into the saved processor state and bank files. Runtime properties of
    the preset model are stripped from every saved copy; unsaved ones belong to nodes that are never
    saved or are not copied into the saved node. Neither kind is ever taken from a file (isRuntimeOnly). */
enum class Saved
{
    yes,
    no,
    runtime
};

/** Which tree a node type lives in. */
enum class Tree
{
    state,   // the processor's state tree, rooted at TESSEL
    adapter, // the Bluetooth adapter's tree, rooted at BLUETOOTH_ADAPTER
    response // parentless trees of the firmware update that never enter a tree
};

struct PropertyInfo
{
    juce::Identifier name;
    ValueKind kind;
    Saved saved;
};

struct ChildInfo
{
    juce::Identifier type;
    int minCount;
    int maxCount; // -1: no limit
};

struct NodeInfo
{
    juce::Identifier type;
    Tree tree;
    std::vector<juce::Identifier> parents; // empty: only ever a root
    bool canBeRoot;                        // a root of its own tree or of a file
    std::vector<ChildInfo> children;       // in the order in which they stand
    std::vector<PropertyInfo> properties;

    const PropertyInfo* findProperty (const juce::Identifier& property) const;
};

struct CommandInfo
{
    juce::Identifier type;
    Tree tree;
    std::vector<juce::Identifier> targets; // node types the command is added to
    std::vector<PropertyInfo> payloadProperties;
    std::vector<juce::Identifier> payloadChildren;
};

struct SettingsKeyInfo
{
    juce::Identifier key;
    ValueKind kind;
    juce::var defaultValue; // void: no default
};

struct AnalyticsEventInfo
{
    juce::Identifier name;
    bool logged; // false: declared, never logged
};

/** Every node type of the state tree, the adapter tree and the firmware update's response trees. */
const std::vector<NodeInfo>& nodes();

/** The node of that type in that tree, or null. (BLUETOOTH_DEVICE exists in both trees.) */
const NodeInfo* findNode (const juce::Identifier& type, Tree tree = Tree::state);

/** The sixteen command nodes. */
const std::vector<CommandInfo>& commands();

/** The command of that type, or null. */
const CommandInfo* findCommand (const juce::Identifier& type);

/** True when a node of that type is a command (added and removed again at once). */
bool isCommand (const juce::Identifier& type);

/** The keys of the application's settings file. */
const std::vector<SettingsKeyInfo>& settingsKeys();

/** The usage event names; `sidebar_visible` also serves as one. */
const std::vector<AnalyticsEventInfo>& analyticsEvents();

/** True when the property of that node type lives only while the program runs (marked runtime or not
    saved): saved copies leave it out, and nothing read from outside (a bank file, an imported preset,
    the saved processor state) brings it in. A property the schema does not list for that node type is
    not runtime-only. */
bool isRuntimeOnly (const juce::Identifier& nodeType, const juce::Identifier& property);

/** Parameter keys of usage events: plain texts, not identifiers. */
namespace AnalyticsKey
{
    inline constexpr auto page = "page";
    inline constexpr auto label = "label";
    inline constexpr auto value = "value";
} // namespace AnalyticsKey

/** A MAPPING's `type`: the gesture that drives a function. The codes also name the outputs of the
    output module (`quintor_output_id`, `tap_velocity_output_id`; 0 is none). */
namespace GestureType
{
    inline constexpr int tilt = 16;
    inline constexpr int pan = 17;
    inline constexpr int roll = 18;
    inline constexpr int vibrato = 19;
    inline constexpr int tap = 20;
    inline constexpr int click = 21;

    constexpr bool isValid (int type) noexcept { return type >= tilt && type <= click; }
    constexpr bool isMovement (int type) noexcept { return type >= tilt && type <= roll; }
    constexpr bool hasPoints (int type) noexcept { return type >= tilt && type <= vibrato; }
} // namespace GestureType

/** A click function's `click_type`; 0 is no parameter action. */
namespace ClickType
{
    inline constexpr int trigger = 1;  // parameter set to 1, back to 0 after 100 ms
    inline constexpr int latching = 2; // each click toggles the parameter
} // namespace ClickType

/** `bluetooth_status` of the root and `status` of BLUETOOTH_DEVICES and BLUETOOTH_ADAPTER. */
namespace BluetoothStatus
{
    inline constexpr int other = 0;
    inline constexpr int poweredOff = 1;
    inline constexpr int poweredOn = 2;
} // namespace BluetoothStatus

/** A ring's `orientation`. */
namespace Orientation
{
    inline constexpr int left = 0;  // shown "L"
    inline constexpr int right = 1; // shown "R"
} // namespace Orientation

inline constexpr int numRingSlots = 2;         // children of DEVICES: slot A, slot B
inline constexpr int maxMappingsPerPreset = 8; // function numbers 0..7
inline constexpr int firstMotionSlotId = 16;   // function i reports under slot id 16 + i
inline constexpr int maxPresetsInRing = 12;
inline constexpr int ringNameMaxBytes = 16;
inline constexpr int ringPresetNameMaxBytes = 16;

inline constexpr auto defaultBankName = "Default Preset Bank";
inline constexpr auto newBankName = "New Preset Bank";
inline constexpr auto ringBankName = "Standalone preset bank";
inline constexpr auto newPresetDisplayName = "New Preset"; // shown for a preset without any name
inline constexpr auto unreadablePresetDisplayName = "Unreadable preset"; // a ring's preset not read
inline constexpr auto menuNewPresetName = "Preset";        // `name` of the preset of the menu's new bank
inline constexpr auto invalidSerialNumber = "(invalid)";
} // namespace Schema
