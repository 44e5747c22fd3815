// What test programs include: the widget group and GoogleTest.
#pragma once

#include "widgets.h"

#include <gtest/gtest.h>
