// Looking up the image file a material names under the texture folders.

#include "TextureName.h"

#include <algorithm>
#include <filesystem>

namespace {

bool isFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The forms of `name` to try within one directory, in order, without repeats.
std::vector<std::string> nameForms(const std::string& name) {
    std::string slashes = name;
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    const std::string fileName = slashes.substr(slashes.find_last_of('/') + 1);
    std::vector<std::string> forms{name};
    for (const std::string& form : {slashes, fileName})
        if (!form.empty() && std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
    return forms;
}

} // namespace

std::string findTextureFile(const std::string& name, const std::vector<std::string>& directories) {
    if (name.empty()) return "";
    const std::vector<std::string> forms = nameForms(name);
    for (const std::string& directory : directories)
        for (const std::string& form : forms)
            if (isFile(directory + form)) return std::filesystem::path(directory + form).lexically_normal().string();
    return "";
}
