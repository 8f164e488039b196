#include "app/Job.h"

#include "app/Argument.h"
#include "convert/Beadcast.h"

#include <iostream>

Job::Job(std::vector<std::string> words)
{
    Argument options(std::move(words));
    if (options.Status == 1) {
        Beadcast conversion(&options);
        // A run stopped by a signal ends with the status a shell gives a process that the signal killed.
        ExitStatus = conversion.Signal ? 128 + conversion.Signal : conversion.Status == 1 ? 0 : 1;
    } else {
        std::cout << "\n" << "    " << "\n";
        ExitStatus = options.HelpShown ? 0 : 1;
    }
}
