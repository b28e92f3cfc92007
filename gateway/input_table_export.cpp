// SPDX-License-Identifier: BSD-3-Clause
// tessmere_input_table: the input table of input_table.hpp in the forms the
// rest of the project reads it.
//
//   tessmere_input_table octave FILE   writes FILE, an Octave function
//                                      returning the table (for the error
//                                      tests and the hostile-input script)
//   tessmere_input_table json          prints each input's position, name
//                                      and rules (for the fuzz seed script)
//   tessmere_input_table readme        prints the input table of docs/modules.md
//   tessmere_input_table help MODULE   prints the input table of MODULE's help
//   tessmere_input_table check MODULES_MD HELP_TESSMERE HELP_TESSMERE1
//                                      fails unless each file holds its table
//                                      exactly as printed
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "input_table.hpp"

namespace {

using namespace gateway;

// Seventeen significant digits are enough for any finite double to be read back as the same value,
// so the exported load-time values lose nothing. The single-precision 0.05 widened to double
// prints as 0.05000000074505806, while 10 prints as plain 10. The longest such text is 24
// characters, which fits the buffer with its terminator.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Spelled exactly as the enumerators, because scripts compare these strings in the Octave and JSON
// exports; the wording for people is in class_text. With no default case, a compiler that checks
// enum coverage can report a new enumerator, which would otherwise be exported as an empty string.
const char* class_name(ClassRule rule) {
    switch (rule) {
        case ClassRule::double_array: return "double_array";
        case ClassRule::double_or_logical_array: return "double_or_logical_array";
        case ClassRule::numeric_or_logical: return "numeric_or_logical";
    }
    return "";
}

// The longest text here has 27 characters and the class column of help_row has 28, so longer
// wording would push the later help columns out of line.
const char* class_text(ClassRule rule) {
    switch (rule) {
        case ClassRule::double_array: return "real full double";
        case ClassRule::double_or_logical_array: return "real full double or logical";
        case ClassRule::numeric_or_logical: return "real numeric or logical";
    }
    return "";
}

const char* shape_name(ShapeRule rule) {
    switch (rule) {
        case ShapeRule::source_grid: return "source_grid";
        case ShapeRule::target_grid: return "target_grid";
        case ShapeRule::source_features: return "source_features";
        case ShapeRule::target_plane: return "target_plane";
        case ShapeRule::target_mask: return "target_mask";
        case ShapeRule::not_examined: return "not_examined";
    }
    return "";
}

// The size column; `times` is the multiplication sign of the document.
std::string size_text(ShapeRule rule, const std::string& times, bool say_empty) {
    // With " x " the source grid gives "ma x na x s", 11 characters, within the 12 of the help's
    // size column. The mask with its empty form, "m x n, or 0 x 0", takes 15, which would overrun
    // that column, so help_table passes false for say_empty.
    switch (rule) {
        case ShapeRule::source_grid: return "ma" + times + "na" + times + "s";
        case ShapeRule::target_grid: return "m" + times + "n" + times + "d";
        case ShapeRule::source_features: return "ma" + times + "na" + times + "d";
        case ShapeRule::target_plane: return "m" + times + "n";
        case ShapeRule::target_mask: return "m" + times + "n" + (say_empty ? ", or 0" + times + "0" : "");
        case ShapeRule::not_examined: return "scalar";
    }
    return "";
}

const char* omitted_name(Omitted omitted) {
    switch (omitted) {
        case Omitted::impossible: return "impossible";
        case Omitted::refused: return "refused";
        case Omitted::kept: return "kept";
        case Omitted::off: return "off";
        case Omitted::absent: return "absent";
    }
    return "";
}

// An input that cannot be left out and one whose omission is refused read the same to a user, so
// both become "required"; omitted_name keeps them apart for the scripts.
std::string readme_default(const InputRule& rule) {
    switch (rule.omitted) {
        case Omitted::impossible:
        case Omitted::refused: return "required";
        case Omitted::kept: return "last value given; " + number(rule.load_time) + " after loading";
        case Omitted::off: return "false";
        case Omitted::absent: return "all pixels";
    }
    return "";
}

// The (*) refers to the footnote that help_table appends. The mark is chosen by omitted and the
// footnote's entries by persists, so the two fields of a rule have to agree.
std::string help_default(const InputRule& rule) {
    switch (rule.omitted) {
        case Omitted::impossible:
        case Omitted::refused: return "required";
        case Omitted::kept: return "persists (*)";
        case Omitted::off: return "false";
        case Omitted::absent: return "[] (all pixels)";
    }
    return "";
}

// The check command searches the document for this exact text, so a change of wording or spacing
// here means that docs/modules.md must be updated as well.
std::string readme_table() {
    std::ostringstream o;
    o << "| # | Input | Class | Size | Default |\n|---|---|---|---|---|\n";
    for (const InputRule& rule : input_table) {
        o << "| " << rule.position << " | `" << rule.name << "`";
        // The separating space is written only together with a summary, so a rule with an empty
        // one leaves no stray blank in its cell.
        if (*rule.summary != '\0') o << " " << rule.summary;
        if (rule.per_pixel_only) o << " (`tessmere1` only)";
        o << " | " << class_text(rule.class_rule) << " | " << size_text(rule.shape_rule, " × ", true) << " | "
          << readme_default(rule) << " |\n";
    }
    return o.str();
}

// Text already at or above the width comes back whole, never cut. The comparison also keeps the
// unsigned subtraction from wrapping to a huge count. Width is counted in bytes, which matches
// columns only for ASCII, one reason the help uses "x" and not "×".
std::string padded(const std::string& text, size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

// The header and the data rows both go through here, which keeps them aligned. The leading % makes
// each line an Octave comment, as help text has to be.
std::string help_row(const std::string& position, const std::string& name, const std::string& klass,
                     const std::string& size, const std::string& fallback) {
    return "%   " + padded(position, 2) + " " + padded(name, 14) + " " + padded(klass, 28) + " " +
           padded(size, 12) + " " + fallback + "\n";
}

std::string help_table(bool per_pixel_width) {
    std::string text = help_row("#", "Input", "Class", "Size", "Default");
    std::string remembered;
    for (const InputRule& rule : input_table) {
        // Rows for inputs this module does not take are dropped, but the others keep the position
        // from their rule and are not renumbered.
        if (!takes(rule, per_pixel_width)) continue;
        text += help_row(std::to_string(rule.position), rule.name, class_text(rule.class_rule),
                         size_text(rule.shape_rule, " x ", false), help_default(rule));
        // Collects the footnote while the rows are built, so it names only inputs this module
        // lists. Two persisting inputs A and B with load values 1 and 2 give "1 for A and 2 for
        // B".
        if (rule.persists)
            remembered += (remembered.empty() ? "" : " and ") + number(rule.load_time) + " for " + rule.name;
    }
    return text + "%   (*) the value of the last call that gave it; after loading\n%       " + remembered + ".\n";
}

// Makes an Octave single-quoted literal, where a quote is written twice and a backslash stands for
// itself: can't becomes 'can''t'. A null pointer gives '', the form the generated help describes
// as a rule that raises no message.
std::string quoted(const char* text) {
    std::string q = "'";
    for (const char* c = text ? text : ""; *c != '\0'; ++c) q += *c == '\'' ? std::string("''") : std::string(1, *c);
    return q + "'";
}

std::string octave_function() {
    std::ostringstream o;
    o << "function t = tessmere_input_table()\n"
         "% TESSMERE_INPUT_TABLE  The modules' inputs, their rules and their errors,\n"
         "%   written by tessmere_input_table from gateway/input_table.hpp.\n"
         "%   Messages are {identifier, sentence}; '' where a rule raises none.\n\n"
         "% SPDX-License-Identifier: BSD-3-Clause\n\n";
    o << "  t.required_inputs = " << required_inputs << ";\n";
    o << "  t.required_outputs = " << required_outputs << ";\n";
    o << "  t.max_inputs = struct('tessmere', " << max_inputs(false) << ", 'tessmere1', " << max_inputs(true)
      << ");\n";
    o << "  t.calls = struct('input_count', " << quoted(messages::input_count.id) << ", 'output_count', "
      << quoted(messages::output_count.id) << ", 'dimensions', " << quoted(messages::dimensions.id)
      << ", 'extent', " << quoted(messages::extent.id) << ", 'too_many_inputs', "
      << quoted(messages::too_many_inputs.id) << ", 'out_of_memory', " << quoted(messages::out_of_memory.id)
      << ");\n";
    // Octave indexes from 1, so k is raised before use. Each assignment must give the same field
    // names, since a struct array cannot mix elements with different fields.
    int k = 0;
    for (const InputRule& rule : input_table) {
        ++k;
        o << "  t.inputs(" << k << ") = struct('position', " << rule.position << ", 'name', " << quoted(rule.name)
          << ", 'class_rule', " << quoted(class_name(rule.class_rule)) << ", 'shape_rule', "
          << quoted(shape_name(rule.shape_rule)) << ", ...\n      'omitted', " << quoted(omitted_name(rule.omitted))
          << ", 'persists', " << (rule.persists ? "true" : "false") << ", 'load_time', " << number(rule.load_time)
          << ", 'per_pixel_only', " << (rule.per_pixel_only ? "true" : "false") << ", ...\n      'missing_id', "
          << quoted(rule.missing.id) << ", 'size_id', " << quoted(rule.size_failure.id) << ", 'class_id', "
          << quoted(rule.class_failure.id) << ");\n";
    }
    o << "  t.messages = {\n";
    // Inside the braces a newline ends a row, so the result is a cell array with one row per
    // message: identifier in column 1, sentence in column 2.
    for (const Message* m : messages::every_message) o << "    " << quoted(m->id) << ", " << quoted(m->text) << "\n";
    o << "  };\nend\n";
    return o.str();
}

std::string json_table() {
    std::ostringstream o;
    o << "[\n";
    // Counts by index because JSON allows no comma after the last element. Names are written
    // without escaping, so a name in the table must not contain a quote, a backslash or a control
    // character.
    for (int k = 0; k < input_count; ++k) {
        const InputRule& rule = input_table[k];
        o << "  {\"position\": " << rule.position << ", \"name\": \"" << rule.name << "\", \"class_rule\": \""
          << class_name(rule.class_rule) << "\", \"shape_rule\": \"" << shape_name(rule.shape_rule)
          << "\", \"omitted\": \"" << omitted_name(rule.omitted)
          << "\", \"per_pixel_only\": " << (rule.per_pixel_only ? "true" : "false") << "}"
          << (k + 1 < input_count ? "," : "") << "\n";
    }
    return o.str() + "]\n";
}

// Compares the block as one run of text, so a single changed space or line ending inside it fails,
// while the text around it is ignored. A path that cannot be opened leaves the stream failed and
// is reported like a mismatch. The expected block goes to stderr, ready to be copied into the
// file.
bool file_holds(const char* path, const std::string& block) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    if (in && text.str().find(block) != std::string::npos) return true;
    std::cerr << path << " does not hold its input table as made from gateway/input_table.hpp:\n" << block;
    return false;
}

// Returns 2, so a caller can tell a wrong command line from a failed check or write, which returns
// 1.
int usage() {
    std::cerr << "usage: tessmere_input_table octave FILE | json | readme | help tessmere|tessmere1 |\n"
                 "       check MODULES_MD HELP_TESSMERE HELP_TESSMERE1\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    // Each form requires its exact argument count; a missing or extra argument falls through to
    // usage.
    if (what == "octave" && argc == 3) {
        std::ofstream out(argv[2]);
        out << octave_function();
        return out ? 0 : 1;
    }
    if (what == "json" && argc == 2) return std::cout << json_table(), 0;
    if (what == "readme" && argc == 2) return std::cout << readme_table(), 0;
    if (what == "help" && argc == 3) return std::cout << help_table(std::string(argv[2]) == "tessmere1"), 0;
    if (what == "check" && argc == 5) {
        // All three results are computed before they are combined. Calling file_holds inside the
        // && would stop at the first stale file and leave the others unreported.
        const bool readme = file_holds(argv[2], readme_table());
        const bool help = file_holds(argv[3], help_table(false));
        const bool help1 = file_holds(argv[4], help_table(true));
        return readme && help && help1 ? 0 : 1;
    }
    return usage();
}
