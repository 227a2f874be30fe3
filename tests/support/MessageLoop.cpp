#include "support/MessageLoop.h"

#include "support/WindowManagerAtoms.h"

#include <memory>

namespace vorlune::test
{

bool runMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return done();
}

void runMessagesFor (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

bool runPendingMessages (int timeoutMs)
{
    // Shared, so a marker still queued when the wait gives up writes to memory that exists.
    auto handled = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([handled] { *handled = true; });
    return runMessagesUntil ([handled] { return *handled; }, timeoutMs);
}

bool isModalComponentOpen()
{
    return juce::Component::getCurrentlyModalComponent() != nullptr;
}

bool becomeForegroundApplication (int timeoutMs)
{
    if (juce::Process::isForegroundProcess())
        return true;

    // A window made for the moment receives the focus event JUCE takes as the sign.
    juce::Component window;
    window.setBounds (0, 0, 1, 1);
    window.addToDesktop (0);
    window.setVisible (true);

    auto* peer = window.getPeer();

    if (peer == nullptr || ! sendFocusInEvent ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle()))
        return false;

    return runMessagesUntil ([] { return juce::Process::isForegroundProcess(); }, timeoutMs);
}

} // namespace vorlune::test
