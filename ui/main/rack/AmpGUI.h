#pragma once

#include "ui/main/rack/EffectUnitPage.h"

/** The amp unit's page (effect index 0): the overdrive and distortion knobs; the switch is
    bound to "AmpOn".

    Threads: [message thread]
*/
class AmpGUI : public EffectUnitPage
{
public:
    explicit AmpGUI (quillon::PluginState* state);
};
