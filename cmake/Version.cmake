# Version.h from the project's version (year.month.day of the release). The captions
# show the release date as "05 Mar 19"; the package and the metrics show the number.
set(_gx_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR _gx_month_index "${PROJECT_VERSION_MINOR} - 1")
list(GET _gx_months ${_gx_month_index} GX_VERSION_MONTH_NAME)
string(SUBSTRING "${PROJECT_VERSION_MAJOR}" 2 2 GX_VERSION_YEAR2)
if(PROJECT_VERSION_PATCH LESS 10)
  set(GX_VERSION_DAY2 "0${PROJECT_VERSION_PATCH}")
else()
  set(GX_VERSION_DAY2 "${PROJECT_VERSION_PATCH}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/Version.h.in ${PROJECT_BINARY_DIR}/generated/Version.h @ONLY)
