#include "app/Job.h"

#include "app/Argument.h"
#include "convert/Beadcast.h"

#include <iostream>

Job::Job(std::vector<std::string> words)
{
    Argument options(std::move(words));
    if (options.Status == 1) {
        Beadcast conversion(&options);
        ExitStatus = conversion.Status == 1 ? 0 : 1;
    } else {
        std::cout << "\n" << "    " << "\n";
        ExitStatus = options.HelpShown ? 0 : 1;
    }
}
