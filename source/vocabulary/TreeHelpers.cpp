#include "vocabulary/TreeHelpers.h"

#include "vocabulary/Identifiers.h"
#include "vocabulary/Schema.h"
#include "platform/Logging.h"

#include <map>

namespace Util
{
bool hasParentOfType (const juce::ValueTree& tree, const juce::Identifier& type)
{
    return getParentWithType (tree, type).isValid();
}

juce::ValueTree getParentWithType (const juce::ValueTree& tree, const juce::Identifier& type)
{
    for (auto parent = tree.getParent(); parent.isValid(); parent = parent.getParent())
        if (parent.hasType (type))
            return parent;

    return {};
}

std::vector<juce::ValueTree> getChildrenWithType (const juce::ValueTree& tree, const juce::Identifier& type)
{
    std::vector<juce::ValueTree> children;

    for (const auto& child : tree)
        if (child.hasType (type))
            children.push_back (child);

    return children;
}

juce::String getPresetName (const juce::ValueTree& preset)
{
    if ((bool) preset[ID::unreadable])
        return Schema::unreadablePresetDisplayName;

    if (preset.hasProperty (ID::custom_preset_name))
        return preset[ID::custom_preset_name].toString();

    if (const auto plugin = preset.getChildWithName (ID::PLUGIN); plugin.isValid())
        return plugin[ID::name].toString();

    return "New Preset";
}

bool isSelectedPreset (const juce::ValueTree& preset)
{
    const auto bank = preset.getParent();
    return bank.isValid() && preset[ID::id].toString() == bank[ID::selected_id].toString();
}

bool siblingIsSolo (const juce::ValueTree& mapping)
{
    const auto parent = mapping.getParent();

    if (! parent.isValid())
        return false;

    for (const auto& child : parent)
        if (child != mapping && static_cast<bool> (child[ID::solo]))
            return true;

    return false;
}

namespace
{
/** The icons read so far, by their text: views are built again and again (every preset switch
    builds the header bar and the function grid anew), and copying a read drawable costs a fraction
    of reading the SVG text again. Only well-formed documents are kept, at most a few hundred (the
    program's icons); deleted with the framework's other singletons at shut-down. The lock makes
    it safe from any thread, although drawables are made on the message thread. */
class ReadIcons final : private juce::DeletedAtShutdown
{
public:
    ~ReadIcons() override { clearSingletonInstance(); }

    std::unique_ptr<juce::Drawable> copyOf (const juce::String& svgText)
    {
        const juce::ScopedLock lock (mutex);
        const auto found = icons.find (svgText);
        return found != icons.end() ? found->second->createCopy() : nullptr;
    }

    void keep (const juce::String& svgText, const juce::Drawable& drawable)
    {
        const juce::ScopedLock lock (mutex);

        if (icons.size() < maximumKept)
            icons.emplace (svgText, drawable.createCopy());
    }

    JUCE_DECLARE_SINGLETON (ReadIcons, false)

private:
    static constexpr std::size_t maximumKept = 512;
    juce::CriticalSection mutex;
    std::map<juce::String, std::unique_ptr<juce::Drawable>> icons;
};

JUCE_IMPLEMENT_SINGLETON (ReadIcons)
} // namespace

std::unique_ptr<juce::Drawable> loadSVG (const juce::String& svgText)
{
    auto* readIcons = ReadIcons::getInstance();

    if (auto copy = readIcons->copyOf (svgText))
        return copy;

    std::unique_ptr<juce::Drawable> drawable;

    if (auto document = juce::XmlDocument::parse (svgText))
        drawable = juce::Drawable::createFromSVG (*document);

    if (drawable != nullptr)
        readIcons->keep (svgText, *drawable);

    if (drawable == nullptr)
    {
        Logging::logMessage ("Could not read an SVG document ({} characters): {}", svgText.length(),
                             svgText.substring (0, 60).replaceCharacters ("\r\n", "  "));
        drawable = std::make_unique<juce::DrawableComposite>();
    }

    return drawable;
}

std::unique_ptr<juce::Drawable> loadSVG (const char* svgText)
{
    // One character per byte: the bytes are not decoded as UTF-8.
    std::vector<juce::juce_wchar> characters;

    for (auto* byte = svgText; byte != nullptr && *byte != 0; ++byte)
        characters.push_back (static_cast<juce::juce_wchar> (static_cast<unsigned char> (*byte)));

    characters.push_back (0);
    return loadSVG (juce::String (juce::CharPointer_UTF32 (characters.data())));
}
} // namespace Util

void message (juce::ValueTree parent, const juce::Identifier& type)
{
    if (! parent.isValid())
        return;

    juce::ValueTree command (type);
    parent.appendChild (command, nullptr);

    // Listeners react inside appendChild; one of them may already have removed the node.
    if (const auto index = parent.indexOf (command); index >= 0)
        parent.removeChild (index, nullptr);
}
