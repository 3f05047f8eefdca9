#include "Corvella/taskviews/TaskViewsServices.h"

#include "Corvella/tasks/TasksLibrary.h"
#include "TessalineUtils/Preferences.h"

namespace corvella {

TaskViewsServices& TaskViewsServices::current() {
    static TaskViewsServices services;
    return services;
}

TasksLibrary& TaskViewsServices::tasks() const {
    return library ? *library : TasksLibrary::shared();
}

tessaline::Preferences& TaskViewsServices::prefs() const {
    return preferences ? *preferences : tessaline::Preferences::standard();
}

}  // namespace corvella
