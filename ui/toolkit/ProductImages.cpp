#include "ProductImages.h"

#include "VorluneBinaryData.h"

namespace quillon
{

juce::Image ProductImages::get (const char* resourceName)
{
    int size = 0;
    const auto* data = VorluneBinaryData::getNamedResource (resourceName, size);

    if (data == nullptr)
        return {};

    // The cache keys on the data's address, so every caller shares one decoded image.
    return juce::ImageCache::getFromMemory (data, size);
}

ProductImages::Set ProductImages::get (const SetNames& names)
{
    return { get (names.on), get (names.off), get (names.over) };
}

juce::StringArray ProductImages::allNames()
{
    juce::StringArray names;

    for (int i = 0; i < VorluneBinaryData::namedResourceListSize; ++i)
        names.add (VorluneBinaryData::namedResourceList[i]);

    return names;
}

} // namespace quillon
