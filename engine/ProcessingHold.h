#pragma once

#include <juce_core/juce_core.h>

namespace quillon
{

/** Block processing that can be held off: the processor as the engine sees it. A model that
    replaces what the audio thread reads (a sample slot's audio) holds processing off around the
    swap without knowing the processor. Holds nest: processing resumes when the last one ends.

    [any thread] Not the audio thread, which a hold would wait for.
*/
class ProcessingHold
{
public:
    virtual ~ProcessingHold() = default;

    /** Holds block processing off; a block that is running completes first. */
    virtual void beginProcessingHold() = 0;

    /** Ends one hold; unbalanced calls are ignored. */
    virtual void endProcessingHold() = 0;

    /** Holds processing off for its lifetime; a null target holds nothing. */
    class Scoped
    {
    public:
        explicit Scoped (ProcessingHold* holdTarget) : target (holdTarget)
        {
            if (target != nullptr)
                target->beginProcessingHold();
        }

        explicit Scoped (ProcessingHold& holdTarget) : Scoped (&holdTarget) {}

        ~Scoped()
        {
            if (target != nullptr)
                target->endProcessingHold();
        }

    private:
        ProcessingHold* target;
        JUCE_DECLARE_NON_COPYABLE (Scoped)
    };
};

} // namespace quillon
