/*
 * Only passes the state and effect index 3 to the EffectUnitPage base.
 */
#include "ui/main/rack/ChorusGUI.h"

ChorusGUI::ChorusGUI (quillon::PluginState* state)
    : EffectUnitPage (state, 3)
{
}
