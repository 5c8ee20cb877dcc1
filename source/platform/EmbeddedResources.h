#pragma once

#include <juce_core/juce_core.h>

/** Lookup of the files embedded from resources/ by their original file names ("tilt.svg",
    "Lato-Bold.ttf"), so that tables can name resources as the files are named. */
namespace EmbeddedResources
{
struct Resource
{
    const char* data = nullptr;
    int size = 0;

    bool exists() const noexcept { return data != nullptr; }
    juce::String asText() const { return exists() ? juce::String::fromUTF8 (data, size) : juce::String(); }
};

/** The embedded file of that original file name, or an empty resource when there is none. */
Resource find (juce::StringRef originalFileName);

/** The original file names of every embedded file. */
juce::StringArray listFileNames();
} // namespace EmbeddedResources
