#pragma once

// Everything a screen is built from. Include this in a screen's .cpp, and only what is needed in its header.

#include "Tovra/Kit/Button.h"
#include "Tovra/Kit/Choices.h"
#include "Tovra/Kit/EnvironmentPill.h"
#include "Tovra/Kit/Feedback.h"
#include "Tovra/Kit/Fields.h"
#include "Tovra/Kit/FileChooser.h"
#include "Tovra/Kit/Keys.h"
#include "Tovra/Kit/Label.h"
#include "Tovra/Kit/Layout.h"
#include "Tovra/Kit/Menu.h"
#include "Tovra/Kit/Painting.h"
#include "Tovra/Kit/Popover.h"
#include "Tovra/Kit/RowList.h"
#include "Tovra/Kit/SearchList.h"
#include "Tovra/Kit/Sheet.h"
#include "Tovra/Kit/Surface.h"
