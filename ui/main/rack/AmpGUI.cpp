/*
 * Only passes the state and effect index 0 to the EffectUnitPage base.
 */
#include "ui/main/rack/AmpGUI.h"

AmpGUI::AmpGUI (quillon::PluginState* state)
    : EffectUnitPage (state, 0)
{
}
