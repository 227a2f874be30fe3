#pragma once

#include "ui/main/rack/EffectUnitPage.h"

/** The chorus's page (effect index 3): the dry band's low-pass, rate, depth and mix; the switch
    is bound to "ChorusOn".

    Threads: [message thread]
*/
class ChorusGUI : public EffectUnitPage
{
public:
    explicit ChorusGUI (quillon::PluginState* state);
};
