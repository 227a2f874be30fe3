#pragma once

#include "ui/main/rack/EffectUnitPage.h"

/** The filter unit's page (effect index 4): high-pass cut-off and resonance, then low-pass
    cut-off and resonance; the switch is bound to "lpHpOn".

    Threads: [message thread]
*/
class LowpassHighpassGUI : public EffectUnitPage
{
public:
    explicit LowpassHighpassGUI (quillon::PluginState* state);
};
