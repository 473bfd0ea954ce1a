#pragma once
// Localisation: locale, string table, language files and font tables.
#include "zklang/fonts.h"
#include "zklang/language_parser.h"
#include "zklang/locale.h"
#include "zklang/string_table.h"
