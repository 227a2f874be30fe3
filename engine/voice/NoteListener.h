#pragma once

namespace quillon
{

/** Told how many keys are held after every note-on and note-off the instrument handles.

    [audio thread] Both calls come from inside the synthesiser's MIDI handling.
*/
class NoteListener
{
public:
    virtual ~NoteListener() = default;

    /** A key went down; numHeldKeys (1 to 128) is the count after it. */
    virtual void heldNotesIncreased (int numHeldKeys) { (void) numHeldKeys; }

    /** A key came up; numHeldKeys (0 to 127) is the count after it. */
    virtual void heldNotesDecreased (int numHeldKeys) { (void) numHeldKeys; }
};

} // namespace quillon
