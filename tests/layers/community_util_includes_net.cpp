// A file of the community's utilities that includes the request dispatcher above them.
#include "qp/qp_engine.h"
#include "qp/qp_utils.h"
