#pragma once

#include "processor/ProcessorFace.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A component that holds the processor for the views inside it (the main view). Views that post
    requests or ask questions find their nearest holder among their ancestors; without one they have
    no processor to talk to, and their requests are dropped. */
class ProcessorHolder
{
public:
    virtual ~ProcessorHolder() = default;
    virtual ProcessorFace& getProcessor() = 0;

    /** The processor of the nearest holder among the component's ancestors, or null. */
    static ProcessorFace* find (juce::Component& component)
    {
        for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
            if (auto* holder = dynamic_cast<ProcessorHolder*> (parent))
                return &holder->getProcessor();

        return nullptr;
    }
};
