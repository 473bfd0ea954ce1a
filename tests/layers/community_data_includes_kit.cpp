// A file of the community's data layer that includes the theme of the page kit.
#include "qp/qp_models.h"
#include "qp/qp_ui_property.h"
