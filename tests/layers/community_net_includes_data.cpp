// A file of the community's requests that includes the store above them.
#include "qp/qp_data_center.h"
#include "qp/qp_engine.h"
