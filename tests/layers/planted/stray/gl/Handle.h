#pragma once
// A planted gl header with no project includes.
