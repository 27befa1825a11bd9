// web/export.h: how a function of the page's module is made one that the
// worker may call (web/build.sh exports every function marked so in
// web/pl0_web.cpp and web/lsp_web.cpp).
#pragma once

#define PL0_EXPORT extern "C" __attribute__((used, visibility("default")))
