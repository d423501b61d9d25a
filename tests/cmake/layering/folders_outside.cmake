# A hand-written manifest over this folder's tree (as cmake/VNLayering.cmake writes one): a file
# of the layer lies in none of its ordered folders.
set(VN_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(VN_LAYERS "LayerC")
set(VN_CHECKED_PACKAGES "")
set(VN_TARGETS "LayerC")
set(VN_FILES_LayerC "${VN_SOURCE_DIR}/C/Low/Low.cpp;${VN_SOURCE_DIR}/C/Loose.cpp")
set(VN_DIRECT_LayerC "")
set(VN_ALL_LayerC "")
set(VN_FOLDER_ORDER_LayerC "Low;High")
set(VN_FOLDER_ROOT_LayerC "${VN_SOURCE_DIR}/C")
