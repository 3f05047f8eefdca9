#include "Corvella/taskviews/TaskViewsServices.h"

#include "Corvella/library/NotesLibrary.h"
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

NotesLibrary& TaskViewsServices::notesOfSpaces() const {
    return notesLibrary ? *notesLibrary : NotesLibrary::shared();
}

tessaline::Preferences& TaskViewsServices::prefs() const {
    return preferences ? *preferences : tessaline::Preferences::standard();
}

}  // namespace corvella
