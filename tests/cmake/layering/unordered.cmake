# A hand-written manifest over this folder's tree (as cmake/VNLayering.cmake writes one): the
# build declares B first and A linking B, so the rows of its docs/ARCHITECTURE.md are upside down.
set(VN_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(VN_LAYERS "LayerB;LayerA")
set(VN_CHECKED_PACKAGES "")
set(VN_TARGETS "LayerA;LayerB")
set(VN_FILES_LayerA "${VN_SOURCE_DIR}/A/A.cpp")
set(VN_DIRECT_LayerA "LayerB")
set(VN_ALL_LayerA "LayerB")
set(VN_FILES_LayerB "${VN_SOURCE_DIR}/B/B.cpp")
set(VN_DIRECT_LayerB "")
set(VN_ALL_LayerB "")
