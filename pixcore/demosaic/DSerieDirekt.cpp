// The one place that knows every class of the D-series, so that the passes
// written in the base classes can tell whether the steps they would call
// through the virtual table are the family's own.
#include "demosaic/BMFarbinterpolationD030bisD032.h"

#include <typeinfo>

BMFarbinterpolationD001::Direkt BMFarbinterpolationD001::DirekteSchritte() const {
    const std::type_info& t = typeid(*this);
    if (t == typeid(BMFarbinterpolationD015) || t == typeid(BMFarbinterpolationD017) ||
        t == typeid(BMFarbinterpolationD019))
        return {true, true, false};
    if (t == typeid(BMFarbinterpolationD001) || t == typeid(BMFarbinterpolationD004))
        return {true, false, true};
    if (t == typeid(BMFarbinterpolationD008) || t == typeid(BMFarbinterpolationD012) ||
        t == typeid(BMFarbinterpolationD013) || t == typeid(BMFarbinterpolationD016) ||
        t == typeid(BMFarbinterpolationD018) || t == typeid(BMFarbinterpolationD030) ||
        t == typeid(BMFarbinterpolationD031) || t == typeid(BMFarbinterpolationD032))
        return {true, false, false};
    return {false, false, false};
}
