#pragma once

#include "ByteSupport.h"

#include "bluetooth/SimulatedRing.h"
#include "devicelink/RingMessages.h"
#include "vocabulary/Identifiers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tessel::test
{
/** The text of a ring record's 17-byte name field, up to its first zero byte. */
inline juce::String fieldText (const SimulatedRing::Bytes& record)
{
    const auto* text = reinterpret_cast<const char*> (record.data());
    return juce::String::fromUTF8 (text, (int) strnlen (text, std::min<std::size_t> (17, record.size())));
}

/** A stored preset's bytes with the angle that ends each movement slot set to 0: that is the live
    position of the function when the record was written (its display_norm_t), which a preset read
    from the ring does not keep. Packed slots: a type byte, then 56 (movement), 48 (vibrato), 12 (tap)
    or 20 (click) bytes. */
inline std::string withoutLiveAngles (gsl::span<const std::byte> record)
{
    static constexpr std::size_t bodySize[] { 0, 56, 48, 12, 20 };
    SimulatedRing::Bytes bytes (record.begin(), record.end());

    for (std::size_t at = Zerra::action::standaloneHeaderSize; at < bytes.size();)
    {
        const auto type = (std::size_t) bytes[at];

        if (type == 0 || type > 4 || at + 1 + bodySize[type] > bytes.size())
            break;

        if (type == 1)
            std::fill (bytes.begin() + (std::ptrdiff_t) (at + 53), bytes.begin() + (std::ptrdiff_t) (at + 57), std::byte {});

        at += 1 + bodySize[type];
    }

    return toHex (bytes);
}

/** Where the ring's stored bank differs from the tree's bank, in words; empty when the ring holds the
    tree's presets, in order, each as the bytes the tree's preset makes (40 header bytes, packed slots),
    and after them the records given: presets the ring holds that the tree does not show. Where the tree
    shows a preset that could not be read (`unreadable`), the ring holds the next of the records given
    as unreadable, byte for byte. */
inline std::string storedPresetsDiffer (const SimulatedRing& ring, const juce::ValueTree& bank,
                                        const std::vector<SimulatedRing::Bytes>& unshown = {},
                                        const std::vector<SimulatedRing::Bytes>& unreadable = {})
{
    juce::StringArray treeNames, ringNames;
    for (const auto& p : bank)
        treeNames.add ((bool) p[ID::unreadable] ? juce::String ("(unreadable)") : p[ID::custom_preset_name].toString());
    for (const auto& record : unshown)
        treeNames.add ("(" + fieldText (record) + ")");
    for (const auto& record : ring.storedPresets)
        ringNames.add (fieldText (record));

    const auto both = "\ntree: " + treeNames.joinIntoString (", ") + "\nring: " + ringNames.joinIntoString (", ");
    const auto shown = (std::size_t) bank.getNumChildren();

    if (ring.storedPresets.size() != shown + unshown.size())
        return (juce::String (bank.getNumChildren()) + " presets in the tree and " + juce::String ((int) unshown.size())
                + " unshown, " + juce::String ((int) ring.storedPresets.size()) + " on the ring" + both)
            .toStdString();

    std::size_t unreadableSeen = 0;

    for (int i = 0; i < bank.getNumChildren(); ++i)
    {
        if ((bool) bank.getChild (i)[ID::unreadable])
        {
            const auto& kept = ring.storedPresets[(std::size_t) i];

            if (unreadableSeen >= unreadable.size() || kept != unreadable[unreadableSeen++])
                return "preset " + std::to_string (i) + " is not the record that could not be read: ring "
                       + toHex (kept) + both.toStdString();

            continue;
        }

        const auto message = Util::buildPresetUpdate ({ Zerra::PresetUpdate::add, (std::uint8_t) i, 0 }, bank);
        const auto record = message.bytes().subspan (Zerra::headerSize + Zerra::PresetUpdate::wireSize);

        if (withoutLiveAngles (ring.storedPresets[(std::size_t) i]) != withoutLiveAngles (record))
            return "preset " + std::to_string (i) + " differs:\n  tree " + withoutLiveAngles (record) + "\n  ring "
                   + withoutLiveAngles (ring.storedPresets[(std::size_t) i]) + both.toStdString();
    }

    for (std::size_t i = 0; i < unshown.size(); ++i)
        if (withoutLiveAngles (ring.storedPresets[shown + i]) != withoutLiveAngles (unshown[i]))
            return "unshown preset " + std::to_string (shown + i) + " differs" + both.toStdString();

    return {};
}

/** The presets "Stored first" to "Stored last" as a ring stores them from the start
    (SimulatedRing::cannedPreset); none when first > last. */
inline std::vector<SimulatedRing::Bytes> cannedPresets (int first, int last)
{
    std::vector<SimulatedRing::Bytes> records;
    for (int n = first; n <= last; ++n)
        records.push_back (SimulatedRing::cannedPreset (n));
    return records;
}
} // namespace tessel::test
