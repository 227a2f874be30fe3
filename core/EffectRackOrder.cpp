/*
 * Keeps the effect rack's order as a list of effect indices guarded by one lock. Readers on any
 * thread take single entries or the comma-joined text. Writers on the message thread set, move or
 * reload entries. move and setFromString tell the listeners after the lock is released; set does
 * not tell them. isPermutation only inspects text, while setFromString stores whatever integers
 * the text holds.
 */
#include "EffectRackOrder.h"

#include "engine/NumberText.h"

namespace quillon
{

EffectRackOrder::EffectRackOrder (const juce::String& orderName, int numEffects)
    : name (orderName)
{
    // Starts as the identity order: with 5 effects the entries are 0,1,2,3,4.
    for (int i = 0; i < numEffects; ++i)
        entries.add (i);
}

int EffectRackOrder::size() const
{
    const juce::ScopedLock sl (lock);
    return entries.size();
}

int EffectRackOrder::get (int index) const
{
    const juce::ScopedLock sl (lock);
    return juce::isPositiveAndBelow (index, entries.size()) ? entries.getUnchecked (index) : -1;
}

int EffectRackOrder::indexOf (int effectIndex) const
{
    const juce::ScopedLock sl (lock);
    return entries.indexOf (effectIndex);
}

void EffectRackOrder::set (int index, int effectIndex)
{
    if (index < 0)
        return;

    const juce::ScopedLock sl (lock);

    // Any gap is filled with identity values. For example, with entries 0..4, set (7, 2) first
    // appends 5, 6 and 7, then overwrites entry 7 with 2.
    while (entries.size() <= index)
        entries.add (entries.size());

    entries.set (index, effectIndex);
}

void EffectRackOrder::move (int fromIndex, int toIndex)
{
    {
        const juce::ScopedLock sl (lock);

        // An index outside the list does nothing, and the listeners are not told.
        if (! juce::isPositiveAndBelow (fromIndex, entries.size()) || ! juce::isPositiveAndBelow (toIndex, entries.size()))
            return;

        entries.move (fromIndex, toIndex);
    }

    // Called after the lock's scope ends, so the audio thread's entry reads do not wait while the
    // listeners run.
    sendChange();
}

juce::String EffectRackOrder::toString() const
{
    juce::StringArray pieces;
    // The count is read once, and each get takes the lock on its own rather than holding it for
    // the whole join.
    const int n = size();

    for (int i = 0; i < n; ++i)
        pieces.add (juce::String (get (i)));

    return pieces.joinIntoString (",");
}

bool EffectRackOrder::isPermutation (const juce::String& text, int numEffects)
{
    juce::Array<bool> seen;
    seen.insertMultiple (0, false, numEffects);
    int numPieces = 0;
    bool ok = true;

    // Walked piece by piece: a stored text of any length stops at the first piece too many.
    NumberText::forEachListPiece (text, [&] (const juce::String& piece) {
        const auto trimmed = piece.trim();
        const int index = NumberText::readInt (trimmed);

        // A piece passes only if all of these hold: it is not past the expected count; after
        // trimming it is 1 to 3 plain digits (no sign, no decimal point); it is below numEffects;
        // and it has not been seen yet. With 5 effects, "0,1,1,3,4" stops at the second "1", and
        // "0,-1,2,3,4" stops at "-1".
        ok = ++numPieces <= numEffects && trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789") && trimmed.length() <= 3
             && juce::isPositiveAndBelow (index, numEffects) && ! seen[index];

        if (ok)
            seen.set (index, true);

        return ok;
    });

    // Each piece can pass and the text can still fail on the count: with 5 effects, "0,1,2" ends
    // with numPieces 3.
    return ok && numPieces == numEffects;
}

void EffectRackOrder::setFromString (const juce::String& text)
{
    juce::StringArray pieces;

    // Empty text gives no pieces, so the reset loop below returns every existing entry to its own
    // index.
    if (text.isNotEmpty())
        pieces.addTokens (text, ",", {});

    {
        const juce::ScopedLock sl (lock);
        const int previousCount = entries.size();

        for (int i = 0; i < pieces.size(); ++i)
        {
            // Pieces are stored as read, so the result is not checked to be a permutation. A list
            // shorter than the text grows to hold the extra pieces.
            if (i < entries.size())
                entries.set (i, NumberText::readInt (pieces[i]));
            else
                entries.add (NumberText::readInt (pieces[i]));
        }

        // For example, entries "4,3,2,1,0" loaded from "1,0" become "1,0,2,3,4".
        for (int i = pieces.size(); i < previousCount; ++i)
            entries.set (i, i);
    }

    sendChange();
}

} // namespace quillon
