/*
 * Keeps two process-wide values, the current panel and a drag-disable flag; they start as null and
 * false, and the panel pointer is stored plainly, without a retain.
 */
#include "qp/qp_panel_link.h"

namespace qp {

namespace {

QPPanelLink* g_current = nullptr;
bool g_disableDrag = false;

}  // namespace

QPPanelLink* QPPanelLink::current()
{
    return g_current;
}

void QPPanelLink::setCurrent(QPPanelLink* panel)
{
    g_current = panel;
}

void QPPanelLink::setDisableDrag(bool disable)
{
    g_disableDrag = disable;
}

bool QPPanelLink::disableDrag()
{
    return g_disableDrag;
}

}  // namespace qp
